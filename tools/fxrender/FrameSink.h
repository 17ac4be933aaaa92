#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/hostkit/Picture.h"

namespace fxrender {

// Where output frames go: one PNG (the last frame rendered), a numbered PNG sequence
// (numbered from 0) or a video file (MP4, WebM or GIF, encoded by ffmpeg). Everything is
// written under temporary names first; Commit() renames it into place.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The plug-in's output: premultiplied, rows bottom-up.
    virtual bool Write(const hostkit::Picture& frame, std::string* error) = 0;
    // Completes the output, still under temporary names.
    virtual bool Finish(std::string* error) = 0;
    virtual bool Commit(std::string* error) = 0;
};

// How a video is encoded: quickly (the default; a larger file of the same quality) or slowly
// into a smaller file. Pictures and GIFs are the same either way.
enum class VideoPreset { Fast, Small };

// Checks that OUT can be written (and ffmpeg exists for video) before anything renders.
std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         double fps, VideoPreset preset, std::string* error);

}  // namespace fxrender
