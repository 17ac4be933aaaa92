/*
 * Converts pictures between the top-down, straight-alpha Image that files use and the bottom-up,
 * premultiplied hostkit::Picture that a plug-in takes, and reads and writes picture files. Loading
 * reads the whole file into memory and decodes it with stb_image. ExifOrientation then finds the
 * JPEG's EXIF orientation and Oriented applies it. Saving encodes with stb_image_write into a
 * string through Collect, then WriteWholeFile writes that string out. PNGs get a tEXt mark after
 * their header, so WrittenByFxrender can recognise them later. Downscale averages premultiplied
 * host pixels for smaller copies.
 */
#include "tools/fxrender/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace fxrender {

namespace {

// Inverse of Premultiply: the colour is scaled by 255/alpha, rounded to nearest and capped at 255
// for a colour byte above its alpha. A fully transparent pixel gets black. Example: colour 64 at
// alpha 128 gives (16320 + 64) / 128 = 128.
std::uint8_t Unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    if (alpha == 0)
        return 0;
    return static_cast<std::uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

// The encoders' own file output ignores failed writes (a full disk left an empty or cut file
// behind a success), so they encode into memory and the bytes are written here, every write
// and the close checked.
void Collect(void* context, void* data, int size) {
    // stb calls this once per piece of encoded output; context is the std::string that Save's
    // lambda passes in, so the whole file builds up in memory.
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Creates or truncates path and writes every byte, retrying partial writes and writes interrupted
// by a signal. A write that returns 0 is reported as ENOSPC, so the loop cannot spin. The first
// failure is kept, and a failing close is reported only when every write succeeded. On failure the
// file stays where it is, truncated or partial.
bool WriteWholeFile(const std::string& path, const std::string& shownName, const std::string& bytes, const char* kind,
                    std::string* error) {
    int reason = 0;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        reason = errno;
    } else {
        for (std::size_t done = 0; done < bytes.size() && reason == 0;) {
            const ssize_t wrote = write(file, bytes.data() + done, bytes.size() - done);
            if (wrote > 0)
                done += static_cast<std::size_t>(wrote);
            else if (wrote == 0 || errno != EINTR)
                reason = wrote == 0 ? ENOSPC : errno;
        }
        if (close(file) != 0 && reason == 0)
            reason = errno;
    }
    if (reason == 0)
        return true;
    *error = std::string("cannot write ") + kind + " " + shownName + ": " + std::strerror(reason);
    return false;
}

// Shared by SavePng and SaveJpeg: encode fills a string with the whole file or returns false.
// Nothing is opened until encoding succeeds, so a picture that cannot be encoded leaves path
// untouched.
template <typename Encode>
bool Save(const std::string& path, const std::string& shownName, const Image& image, const char* kind,
          std::string* error, Encode encode) {
    std::string bytes;
    if (!image.IsValid() || !encode(&bytes)) {
        *error = std::string("cannot write ") + kind + " " + shownName + ": the picture could not be encoded";
        return false;
    }
    return WriteWholeFile(path, shownName, bytes, kind, error);
}

}  // namespace

// Pixels start zeroed, that is transparent black.
Image::Image(std::uint32_t width, std::uint32_t height)
    : width(width), height(height), rgba(static_cast<std::size_t>(width) * height * 4) {}

// False for an empty picture and for one whose buffer does not match its size; Save checks this
// before handing rgba to an encoder.
bool Image::IsValid() const { return width > 0 && height > 0 && rgba.size() == ByteCount(); }

hostkit::Picture ToHostPicture(const Image& image) {
    hostkit::Picture picture;
    ToHostPicture(image, &picture);
    return picture;
}

// Host row y is image row height-1-y, so the first stored row becomes the last. resize keeps the
// storage when the size is unchanged, and every byte is then overwritten, so no earlier frame
// shows through.
void ToHostPicture(const Image& image, hostkit::Picture* picture) {
    picture->width = image.width;
    picture->height = image.height;
    picture->rgba.resize(image.rgba.size());  // every byte is written below
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* from = &image.rgba[(image.height - 1 - y) * rowBytes];
        std::uint8_t* to = &picture->rgba[y * rowBytes];
        // Most video is opaque, and an opaque colour premultiplies to itself.
        bool opaque = true;
        // Checked per row, so a partly transparent frame still copies its opaque rows whole.
        for (std::size_t i = 3; i < rowBytes; i += 4)
            opaque &= from[i] == 255;
        if (opaque) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            const std::uint8_t alpha = from[i + 3];
            to[i] = Premultiply(from[i], alpha);
            to[i + 1] = Premultiply(from[i + 1], alpha);
            to[i + 2] = Premultiply(from[i + 2], alpha);
            to[i + 3] = alpha;
        }
    }
}

// Flips rows back to top-down. Straight undoes the premultiplication per channel. OverBlack keeps
// the premultiplied colour, which equals compositing over black, and forces alpha to 255. The
// picture's rgba is read as width*height*4 bytes.
Image FromHostPicture(const hostkit::Picture& picture, AlphaOutput alpha) {
    Image image(picture.width, picture.height);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* from = &picture.rgba[(picture.height - 1 - y) * rowBytes];
        std::uint8_t* to = &image.rgba[y * rowBytes];
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            const std::uint8_t a = from[i + 3];
            if (alpha == AlphaOutput::Straight) {
                to[i] = Unpremultiply(from[i], a);
                to[i + 1] = Unpremultiply(from[i + 1], a);
                to[i + 2] = Unpremultiply(from[i + 2], a);
                to[i + 3] = a;
            } else {
                std::memcpy(to + i, from + i, 3);
                to[i + 3] = 255;
            }
        }
    }
    return image;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
    struct stat status {};
    // stat comes first, so a missing file gets its own message rather than a read error.
    if (stat(path.c_str(), &status) != 0) {
        *error = "input not found: " + path;
        return false;
    }
    // Read whole: the decoder takes the bytes, and the EXIF orientation is read from the same.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so tellg gives its size. The size must fit an int because
    // stbi_load_from_memory takes an int length.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0 || size > std::numeric_limits<int>::max() || !file.seekg(0)) {
        *error = "cannot read " + path;
        return false;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file.read(bytes.data(), size)) {
        *error = "cannot read " + path;
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb expand grey and RGB files to RGBA; channels receives the
    // file's own count and is not used.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        *error = "cannot decode " + path + ": " + (reason ? reason : "unknown picture format");
        return false;
    }
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    // stb's buffer holds width*height*4 bytes because 4 channels were asked for; it is copied,
    // then freed at once.
    image->rgba.assign(pixels, pixels + image->ByteCount());
    stbi_image_free(pixels);
    const int orientation = ExifOrientation(bytes);
    // Orientation 1 skips the full copy that Oriented would return.
    if (orientation != 1)
        *image = Oriented(*image, orientation);
    return true;
}

// Walks the JPEG's segments after the FF D8 start marker. Each segment is FF, a marker byte and a
// big-endian length that counts itself but not the marker. Every failed check returns 1, so
// unusual or damaged files are shown as stored.
int ExifOrientation(const std::string& bytes) {
    constexpr int kStored = 1;
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    if (bytes.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return kStored;
    // Segments up to the picture data; APP1 holds "Exif\0\0" and a TIFF structure.
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && byteAt(at) == 0xFF) {
        const std::uint8_t marker = byteAt(at + 1);
        const std::size_t length = (std::size_t{byteAt(at + 2)} << 8) | byteAt(at + 3);
        // Start of scan ends the header segments; a length below 2 or one running past the end
        // means the segment chain is broken.
        if (marker == 0xDA || length < 2 || at + 2 + length > bytes.size())
            return kStored;
        if (marker == 0xE1 && length >= 8 && bytes.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0) {
            // The TIFF data begins after the 2-byte marker, the 2-byte length and the 6 bytes of
            // "Exif\0\0", hence at + 10; end is one past the segment's last byte.
            const std::size_t tiff = at + 10, end = at + 2 + length;
            if (tiff + 8 > end)
                return kStored;
            // "II" marks little-endian byte order and "MM" big-endian; anything else is not TIFF.
            const bool little = bytes.compare(tiff, 2, "II") == 0;
            if (!little && bytes.compare(tiff, 2, "MM") != 0)
                return kStored;
            // Reads a size-byte unsigned number in the TIFF's byte order: bytes 08 00 00 00 give 8
            // when little-endian and 0x08000000 when big-endian.
            const auto number = [&](std::size_t offset, int size) {
                std::uint32_t value = 0;
                for (int i = 0; i < size; ++i)
                    value |= std::uint32_t{byteAt(offset + static_cast<std::size_t>(little ? i : size - 1 - i))}
                             << (8 * i);
                return value;
            };
            // The first directory's offset counts from the TIFF header, which takes 8 bytes, so a
            // smaller offset would point into the header.
            const std::size_t directory = tiff + number(tiff + 4, 4);
            if (directory < tiff + 8 || directory + 2 > end)
                return kStored;
            const std::uint32_t entries = number(directory, 2);
            // Each entry is 12 bytes: tag, type, count and a 4-byte value field whose first 2
            // bytes hold a short value. Only the first directory of the first Exif APP1 segment is
            // searched.
            for (std::uint32_t i = 0; i < entries; ++i) {
                const std::size_t entry = directory + 2 + 12 * std::size_t{i};
                if (entry + 12 > end)
                    return kStored;
                constexpr std::uint32_t kOrientationTag = 0x0112, kShortType = 3;
                if (number(entry, 2) == kOrientationTag && number(entry + 2, 2) == kShortType) {
                    const std::uint32_t value = number(entry + 8, 2);
                    // Values outside 1..8 count as no orientation.
                    return value >= 1 && value <= 8 ? static_cast<int>(value) : kStored;
                }
            }
            return kStored;
        }
        at += 2 + length;
    }
    return kStored;
}

// Builds the shown picture pixel by pixel, taking each pixel from the stored pixel that lands
// there; orientations 5 to 8 swap width and height. Example for 6 with a stored 4x2 picture: the
// result is 2x4, and shown (0,0) takes stored (0,1), the bottom-left pixel, as a quarter turn
// clockwise does.
Image Oriented(const Image& stored, int orientation) {
    if (orientation < 2 || orientation > 8 || !stored.IsValid())
        return stored;
    const std::uint32_t w = stored.width, h = stored.height;
    const bool turned = orientation >= 5;
    Image shown(turned ? h : w, turned ? w : h);
    for (std::uint32_t y = 0; y < shown.height; ++y)
        for (std::uint32_t x = 0; x < shown.width; ++x) {
            std::uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            // Orientation 8, the only value left after the range check.
            default: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(&shown.rgba[(std::size_t{y} * shown.width + x) * 4],
                        &stored.rgba[(std::size_t{sy} * w + sx) * 4], 4);
        }
    return shown;
}

namespace {

// The PNG signature and the IHDR chunk: where the maker's mark goes after.
constexpr std::size_t kPngHeaderBytes = 8 + 25;
// The chunk as stored: the big-endian length of its data (the 4-byte type excluded, hence size -
// 4), then type and data, then the CRC. The keyword and text are joined by a zero byte appended on
// its own, because a C string literal stops at its first zero.
const std::string kMakerChunk = [] {
    const std::string data = std::string("tEXtSoftware", 12) + '\0' + "fxrender";
    // The chunk's CRC-32 (of its type and data), as PNG defines it.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    const auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    return bigEndian(static_cast<std::uint32_t>(data.size() - 4)) + data + bigEndian(crc);
}();

}  // namespace

bool SavePng(const std::string& path, const std::string& shownName, const Image& image, std::string* error) {
    // The mark is spliced in right after IHDR, which PNG requires to come first. Output shorter
    // than the header counts as an encoding failure.
    return Save(path, shownName, image, "PNG", error, [&](std::string* bytes) {
        if (!stbi_write_png_to_func(Collect, bytes, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                                    image.rgba.data(), static_cast<int>(image.width * 4)) ||
            bytes->size() < kPngHeaderBytes)
            return false;
        bytes->insert(kPngHeaderBytes, kMakerChunk);
        return true;
    });
}

bool WrittenByFxrender(const std::string& path) {
    // Reads exactly the signature, the header and the mark's length; a shorter file or a different
    // chunk there gives false. The IHDR bytes are not compared, so a picture of any size matches.
    std::string start(kPngHeaderBytes + kMakerChunk.size(), '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const std::size_t got = std::fread(start.data(), 1, start.size(), file);
    std::fclose(file);
    return got == start.size() && start.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
           start.compare(kPngHeaderBytes, kMakerChunk.size(), kMakerChunk) == 0;
}

bool SaveJpeg(const std::string& path, const std::string& shownName, const Image& image, int quality,
              std::string* error) {
    // The rgba rows go to stb as they are, four bytes a pixel, and quality is passed on unchanged.
    return Save(path, shownName, image, "JPEG", error, [&](std::string* bytes) {
        return stbi_write_jpg_to_func(Collect, bytes, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                                      image.rgba.data(), quality);
    });
}

// Output column x covers source columns x*W/w up to (x+1)*W/w, at least one; rows work the same
// way. Example: 10 rows to 4 gives row spans 0-2, 2-5, 5-7 and 7-10, while enlarging 2 rows to 4
// gives rows 0, 0, 1, 1. Each channel's sum is divided by the pixel count, rounded.
hostkit::Picture Downscale(const hostkit::Picture& picture, std::uint32_t width, std::uint32_t height) {
    hostkit::Picture small(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t(y) * picture.height / height);
        const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t(y + 1) * picture.height / height));
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t(x) * picture.width / width);
            const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t(x + 1) * picture.width / width));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = y0; sy < y1; ++sy)
                for (std::uint32_t sx = x0; sx < x1; ++sx) {
                    const hostkit::Rgba c = picture.At(sx, sy);
                    for (int i = 0; i < 4; ++i)
                        sum[i] += c[i];
                }
            const std::uint64_t count = std::uint64_t(y1 - y0) * (x1 - x0);
            hostkit::Rgba average;
            for (int i = 0; i < 4; ++i)
                average[i] = static_cast<std::uint8_t>((sum[i] + count / 2) / count);
            small.Set(x, y, average);
        }
    }
    return small;
}

}  // namespace fxrender
