#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fxrender/FrameRate.h"
#include "tools/fxrender/FrameSource.h"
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

// Where output frames go: one PNG or JPEG (the last frame rendered), a numbered PNG sequence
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
    // What the format changes about the frames (an odd size padded), said before rendering;
    // empty when nothing.
    const std::string& SizeNote() const { return sizeNote; }

protected:
    std::string sizeNote;
};

// What becomes of an input's sound in an output: read again from its file by the encoder as
// a second input, cut to the frames rendered, copied where the container takes its codec and
// encoded where not.
struct SoundRoute {
    std::vector<std::string> input;   // ffmpeg's arguments opening it; empty: no sound written
    std::vector<std::string> output;  // its mapping and codec
    std::string said;                 // what happens to it, for the line before rendering
    std::string warning;              // why a video output that could hold sound gets none of it
};
// `seconds` is the length of the video rendered; `wanted` false for --no-audio.
SoundRoute RouteSound(const SoundTrack& sound, const std::string& output, double seconds, bool wanted);

// Refuses (false with *error, the limit and a size that fits) a frame size ffmpeg cannot
// take for the video output OUT; any size for other outputs.
bool CheckVideoSize(const std::string& output, std::uint32_t width, std::uint32_t height, std::string* error);

// Checks that OUT can be written (and ffmpeg exists for video) before anything renders;
// `jpegQuality` (1..100) is a .jpg's.
std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         const FrameRate& rate, const VideoEncoding& video, const SoundRoute& sound,
                                         int jpegQuality, std::string* error);

}  // namespace fxrender
