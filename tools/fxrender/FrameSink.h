#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fxrender/VideoEncoding.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// How a sink takes its frames.
enum class FrameFormat {
    Rgba,  // the plug-in's output as it is: premultiplied, rows bottom-up
    Nv12,  // the 4:2:0 planes a video encoder takes (see Nv12ReadBack)
};

// One output frame, in the member of the sink's format.
struct OutputFrame {
    hostkit::Picture picture;
    std::vector<std::uint8_t> nv12;
};

// Where output frames go: one PNG (the last frame rendered), a numbered PNG sequence
// (numbered from 0) or a video file (MP4, WebM or GIF, encoded by ffmpeg). Everything is
// written under temporary names first; Commit() renames it into place.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual FrameFormat Format() const { return FrameFormat::Rgba; }
    virtual bool Write(const OutputFrame& frame, std::string* error) = 0;
    // Completes the output, still under temporary names.
    virtual bool Finish(std::string* error) = 0;
    virtual bool Commit(std::string* error) = 0;
};

// Checks that OUT can be written (and ffmpeg exists for video) before anything renders.
std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         double fps, const VideoEncoding& video, std::string* error);

}  // namespace fxrender
