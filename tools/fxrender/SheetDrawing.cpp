/*
 * Builds the pieces of a sheet image: an opaque grey ground, thumbnails downscaled and composited
 * over black, row-by-row copies of one image into another, and text drawn by filling
 * stb_easy_font's quads as light-grey boxes. TextWidth measures with the same font, so callers can
 * size a sheet before drawing on it. Paste does no clipping, so the caller must compute placements
 * that stay inside the target.
 */
#include "tools/fxrender/SheetDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace fxrender {

Image BlankSheet(std::uint32_t width, std::uint32_t height) {
    Image sheet(width, height);
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
        // One memset sets red, green and blue to kSheetGrey; alpha is then made fully opaque.
        std::memset(&sheet.rgba[i], kSheetGrey, 3);
        sheet.rgba[i + 3] = 255;
    }
    return sheet;
}

Image Thumbnail(const hostkit::Picture& picture, std::uint32_t width, std::uint32_t height) {
    return FromHostPicture(Downscale(picture, width, height), AlphaOutput::OverBlack);
}

void Paste(const Image& from, std::uint32_t left, std::uint32_t top, Image* to) {
    for (std::uint32_t y = 0; y < from.height; ++y)
        std::memcpy(&to->rgba[((static_cast<std::size_t>(top) + y) * to->width + left) * 4],
                    &from.rgba[static_cast<std::size_t>(y) * from.width * 4], static_cast<std::size_t>(from.width) * 4);
}

// stb_easy_font's quads drawn as filled boxes.
void DrawText(const std::string& text, std::uint32_t left, std::uint32_t top, int scale, Image* image) {
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    // Each Vertex is 16 bytes, so a 10-character label gets 10*300/16+64 = 251 vertices, a
    // 4016-byte buffer, which is the byte limit passed to the font.
    std::vector<Vertex> vertices(text.size() * 300 / sizeof(Vertex) + 64);
    std::vector<char> characters(text.begin(), text.end());
    // The font reads a NUL-terminated char buffer, so the text is copied and terminated.
    characters.push_back('\0');
    const int quads = stb_easy_font_print(0.0f, 0.0f, characters.data(), nullptr, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    for (int q = 0; q < quads; ++q) {
        // Each quad is four vertices; the first and third are opposite corners, giving the box's
        // top-left and bottom-right in font units before scaling.
        const Vertex& a = vertices[static_cast<std::size_t>(q) * 4];
        const Vertex& c = vertices[static_cast<std::size_t>(q) * 4 + 2];
        const long x0 = left + std::lround(a.x * scale), x1 = left + std::lround(c.x * scale);
        const long y0 = top + std::lround(a.y * scale), y1 = top + std::lround(c.y * scale);
        // Clamping to zero and to the image size clips boxes that fall partly or wholly outside
        // the image.
        for (long y = std::max(0L, y0); y < std::min<long>(image->height, y1); ++y)
            for (long x = std::max(0L, x0); x < std::min<long>(image->width, x1); ++x)
                std::memset(&image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4], 220, 3);
    }
}

std::uint32_t TextWidth(const std::string& text, int scale) {
    std::vector<char> characters(text.begin(), text.end());
    characters.push_back('\0');
    // The font's width in its own units, multiplied by scale, matching how DrawText scales its
    // boxes.
    return static_cast<std::uint32_t>(stb_easy_font_width(characters.data()) * scale);
}

}  // namespace fxrender
