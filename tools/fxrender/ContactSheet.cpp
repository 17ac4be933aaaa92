/*
 * Builds a contact sheet of thumbnails. The constructor fixes the frame numbers wanted, and the
 * caller asks Wants for each frame and passes the chosen ones to Add. Add reduces the input and
 * output at once, so only small images are kept. Compose lays the columns out in the order they
 * were added, with the input row above the output row, row labels on the left and a time label
 * above each column.
 */
#include "tools/fxrender/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/fxrender/SheetDrawing.h"

namespace fxrender {

namespace {

constexpr std::uint32_t kThumbnailWidth = 320;
constexpr std::uint32_t kMargin = 12;
constexpr std::uint32_t kGap = 8;
constexpr std::uint32_t kRowLabelWidth = 84;
constexpr std::uint32_t kColumnLabelHeight = 24;
constexpr int kTextScale = 2;

}  // namespace

ContactSheet::ContactSheet(std::uint64_t frames, double fps, std::uint32_t count) : fps(fps) {
    // The count is clamped to at least 1 and at most the clip's length; a clip of 0 frames wants
    // nothing.
    const std::uint64_t chosen = std::min<std::uint64_t>(std::max<std::uint32_t>(count, 1), frames);
    for (std::uint64_t j = 0; j < chosen; ++j)
        wanted.push_back(chosen > 1 ? (j * (frames - 1) + (chosen - 1) / 2) / (chosen - 1) : 0);
}

bool ContactSheet::Wants(std::uint64_t frame) const {
    // A linear search, over at most count entries.
    return std::find(wanted.begin(), wanted.end(), frame) != wanted.end();
}

void ContactSheet::Add(std::uint64_t frame, const hostkit::Picture& input, const hostkit::Picture& output) {
    // Keeps the output's aspect, at most 320 wide and at least 1 high: 1920x1080 becomes 320x180.
    const std::uint32_t width = std::min(kThumbnailWidth, output.width);
    const std::uint32_t height = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::lround(double(width) * output.height / output.width)));
    columns.push_back({frame, Thumbnail(input, width, height), Thumbnail(output, width, height)});
}

Image ContactSheet::Compose() const {
    if (columns.empty())
        return Image();
    // Every cell takes its size from the first column.
    const std::uint32_t cellWidth = columns[0].output.width, cellHeight = columns[0].output.height;
    const auto count = static_cast<std::uint32_t>(columns.size());
    // Six 320x180 columns give a sheet of 24 + 84 + 1920 + 40 = 2068 by 24 + 24 + 360 + 8 = 416.
    Image sheet = BlankSheet(kMargin * 2 + kRowLabelWidth + count * cellWidth + (count - 1) * kGap,
                             kMargin * 2 + kColumnLabelHeight + 2 * cellHeight + kGap);
    const std::uint32_t top = kMargin + kColumnLabelHeight;
    DrawText("input", kMargin, top + cellHeight / 2 - 7, kTextScale, &sheet);
    DrawText("output", kMargin, top + cellHeight + kGap + cellHeight / 2 - 7, kTextScale, &sheet);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t left = kMargin + kRowLabelWidth + i * (cellWidth + kGap);
        char label[64];
        // Frame 59 at 25 fps reads "2.36 s  #59".
        std::snprintf(label, sizeof label, "%.2f s  #%llu", columns[i].frame / fps,
                      static_cast<unsigned long long>(columns[i].frame));
        DrawText(label, left, kMargin, kTextScale, &sheet);
        Paste(columns[i].input, left, top, &sheet);
        Paste(columns[i].output, left, top + cellHeight + kGap, &sheet);
    }
    return sheet;
}

}  // namespace fxrender
