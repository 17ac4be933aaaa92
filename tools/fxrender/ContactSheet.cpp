#include "tools/fxrender/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

namespace fxrender {

namespace {

constexpr std::uint32_t kThumbnailWidth = 320;
constexpr std::uint32_t kMargin = 12;
constexpr std::uint32_t kGap = 8;
constexpr std::uint32_t kRowLabelWidth = 84;
constexpr std::uint32_t kColumnLabelHeight = 24;
constexpr int kTextScale = 2;
constexpr std::uint8_t kSheetGrey = 28;

Image Thumbnail(const hostkit::Picture& picture, std::uint32_t width, std::uint32_t height) {
    return FromHostPicture(Downscale(picture, width, height), AlphaOutput::OverBlack);
}

void Paste(const Image& from, std::uint32_t left, std::uint32_t top, Image* to) {
    for (std::uint32_t y = 0; y < from.height; ++y)
        std::memcpy(&to->rgba[((static_cast<std::size_t>(top) + y) * to->width + left) * 4],
                    &from.rgba[static_cast<std::size_t>(y) * from.width * 4], static_cast<std::size_t>(from.width) * 4);
}

// Text from stb_easy_font's quads, drawn as filled boxes, clipped to the image.
void DrawText(const std::string& text, std::uint32_t left, std::uint32_t top, Image* image) {
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    std::vector<Vertex> vertices(text.size() * 300 / sizeof(Vertex) + 64);
    std::vector<char> characters(text.begin(), text.end());
    characters.push_back('\0');
    const int quads = stb_easy_font_print(0.0f, 0.0f, characters.data(), nullptr, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    for (int q = 0; q < quads; ++q) {
        const Vertex& a = vertices[static_cast<std::size_t>(q) * 4];
        const Vertex& c = vertices[static_cast<std::size_t>(q) * 4 + 2];
        const long x0 = left + std::lround(a.x * kTextScale), x1 = left + std::lround(c.x * kTextScale);
        const long y0 = top + std::lround(a.y * kTextScale), y1 = top + std::lround(c.y * kTextScale);
        for (long y = std::max(0L, y0); y < std::min<long>(image->height, y1); ++y)
            for (long x = std::max(0L, x0); x < std::min<long>(image->width, x1); ++x)
                std::memset(&image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4], 220, 3);
    }
}

}  // namespace

ContactSheet::ContactSheet(std::uint64_t frames, double fps, std::uint32_t count) : fps(fps) {
    const std::uint64_t chosen = std::min<std::uint64_t>(std::max<std::uint32_t>(count, 1), frames);
    for (std::uint64_t j = 0; j < chosen; ++j)
        wanted.push_back(chosen > 1 ? (j * (frames - 1) + (chosen - 1) / 2) / (chosen - 1) : 0);
}

bool ContactSheet::Wants(std::uint64_t frame) const {
    return std::find(wanted.begin(), wanted.end(), frame) != wanted.end();
}

void ContactSheet::Add(std::uint64_t frame, const hostkit::Picture& input, const hostkit::Picture& output) {
    const std::uint32_t width = std::min(kThumbnailWidth, output.width);
    const std::uint32_t height = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::lround(double(width) * output.height / output.width)));
    columns.push_back({frame, Thumbnail(input, width, height), Thumbnail(output, width, height)});
}

Image ContactSheet::Compose() const {
    if (columns.empty())
        return Image();
    const std::uint32_t cellWidth = columns[0].output.width, cellHeight = columns[0].output.height;
    const auto count = static_cast<std::uint32_t>(columns.size());
    Image sheet(kMargin * 2 + kRowLabelWidth + count * cellWidth + (count - 1) * kGap,
                kMargin * 2 + kColumnLabelHeight + 2 * cellHeight + kGap);
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
        std::memset(&sheet.rgba[i], kSheetGrey, 3);
        sheet.rgba[i + 3] = 255;
    }
    const std::uint32_t top = kMargin + kColumnLabelHeight;
    DrawText("input", kMargin, top + cellHeight / 2 - 7, &sheet);
    DrawText("output", kMargin, top + cellHeight + kGap + cellHeight / 2 - 7, &sheet);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t left = kMargin + kRowLabelWidth + i * (cellWidth + kGap);
        char label[64];
        std::snprintf(label, sizeof label, "%.2f s  #%llu", columns[i].frame / fps,
                      static_cast<unsigned long long>(columns[i].frame));
        DrawText(label, left, kMargin, &sheet);
        Paste(columns[i].input, left, top, &sheet);
        Paste(columns[i].output, left, top + cellHeight + kGap, &sheet);
    }
    return sheet;
}

}  // namespace fxrender
