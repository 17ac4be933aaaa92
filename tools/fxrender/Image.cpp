#include "tools/fxrender/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fxrender {

namespace {

std::uint8_t Unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    if (alpha == 0)
        return 0;
    return static_cast<std::uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

template <typename Write>
bool Save(const std::string& path, const Image& image, const char* kind, std::string* error, Write write) {
    errno = 0;
    if (!image.IsValid() || !write()) {
        *error = std::string("cannot write ") + kind + " " + path + (errno ? ": " + std::string(std::strerror(errno)) : "");
        return false;
    }
    return true;
}

}  // namespace

Image::Image(std::uint32_t width, std::uint32_t height)
    : width(width), height(height), rgba(static_cast<std::size_t>(width) * height * 4) {}

bool Image::IsValid() const { return width > 0 && height > 0 && rgba.size() == ByteCount(); }

hostkit::Picture ToHostPicture(const Image& image) {
    hostkit::Picture picture;
    ToHostPicture(image, &picture);
    return picture;
}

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
    if (stat(path.c_str(), &status) != 0) {
        *error = "input not found: " + path;
        return false;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        *error = "cannot decode " + path + ": " + (reason ? reason : "unknown picture format");
        return false;
    }
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->rgba.assign(pixels, pixels + image->ByteCount());
    stbi_image_free(pixels);
    return true;
}

bool SavePng(const std::string& path, const Image& image, std::string* error) {
    return Save(path, image, "PNG", error, [&] {
        return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                              image.rgba.data(), static_cast<int>(image.width * 4));
    });
}

bool SaveJpeg(const std::string& path, const Image& image, int quality, std::string* error) {
    return Save(path, image, "JPEG", error, [&] {
        return stbi_write_jpg(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                              image.rgba.data(), quality);
    });
}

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
