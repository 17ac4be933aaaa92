#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostkit/Picture.h"

namespace fxrender {

// A picture as files and ffmpeg hold it: RGBA8, straight alpha, rows top-down.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    Image(std::uint32_t width, std::uint32_t height);
    bool IsValid() const;
    std::size_t ByteCount() const { return static_cast<std::size_t>(width) * height * 4; }
};

// A straight colour byte times its alpha byte, rounded.
inline std::uint8_t Premultiply(std::uint8_t colour, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

// Premultiplies and turns the rows bottom-up: the picture as a host hands it to a plug-in.
hostkit::Picture ToHostPicture(const Image& image);
// The same into *picture, reusing its storage when the size is the same.
void ToHostPicture(const Image& image, hostkit::Picture* picture);

// How a premultiplied plug-in output becomes file pixels.
enum class AlphaOutput {
    Straight,   // un-premultiplied with its alpha, so PNG viewers show it as drawn
    OverBlack,  // the premultiplied colour, opaque: the picture composited over black (video)
};
Image FromHostPicture(const hostkit::Picture& picture, AlphaOutput alpha);

// PNG, JPEG (and the other formats stb_image reads), converted to RGBA8 and turned the way
// its EXIF orientation says, as viewers show it.
bool LoadImageFile(const std::string& path, Image* image, std::string* error);

// The EXIF orientation (1 to 8) in the first APP1 segment of a JPEG file's bytes; 1 (as
// stored) when there is none or it is damaged.
int ExifOrientation(const std::string& fileBytes);
// The picture as shown for an EXIF orientation: 2 mirrored, 3 turned half way, 4 flipped,
// 5 transposed, 6 turned a quarter clockwise, 7 transposed the other way, 8 turned a quarter
// anticlockwise; 1 and anything else as it is.
Image Oriented(const Image& stored, int orientation);
// Written to `path` (a PendingFile's temporary name, removed with it on failure) and marked as
// fxrender's (see WrittenByFxrender), every write
// and the close checked; the reason for a failure names `shownName`.
bool SavePng(const std::string& path, const std::string& shownName, const Image& image, std::string* error);
// True for a PNG that SavePng wrote: it carries fxrender's mark (a tEXt chunk "Software"
// "fxrender" right after its header), so fxrender may remove it as its own.
bool WrittenByFxrender(const std::string& path);
// Opaque pictures only (JPEG has no alpha); quality 1..100.
bool SaveJpeg(const std::string& path, const std::string& shownName, const Image& image, int quality,
              std::string* error);

// Area-averaged reduction (the nearest pixel when enlarging); on premultiplied pixels, so
// transparent neighbours do not darken edges.
hostkit::Picture Downscale(const hostkit::Picture& picture, std::uint32_t width, std::uint32_t height);

}  // namespace fxrender
