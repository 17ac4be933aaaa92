#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/Image.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// A contact sheet of evenly spaced frames of a clip: the input row above the output row,
// each column labelled with its time and frame number. The sheet is opaque, the pictures
// composited over black as in a video.
class ContactSheet {
public:
    // Up to `count` frames, the first and the last among them.
    ContactSheet(std::uint64_t frames, double fps, std::uint32_t count = 6);

    bool Wants(std::uint64_t frame) const;
    // Both pictures premultiplied, rows bottom-up; reduced to thumbnails right away.
    void Add(std::uint64_t frame, const hostkit::Picture& input, const hostkit::Picture& output);
    Image Compose() const;

private:
    struct Column {
        std::uint64_t frame;
        Image input;
        Image output;
    };

    std::vector<std::uint64_t> wanted;
    std::vector<Column> columns;
    double fps;
};

}  // namespace fxrender
