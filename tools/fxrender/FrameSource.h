#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/fxrender/Image.h"
#include "tools/fxrender/Placement.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// Where input frames come from: a picture, a numbered picture sequence, a video file
// (decoded by ffmpeg) or the built-in clip "demo:".
class FrameSource {
public:
    virtual ~FrameSource() = default;

    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    // Frames per second of its own; 0 when it has none (pictures, sequences, the demo clip).
    double Rate() const { return rate; }
    // The rate to play at: the one asked for when above 0, else its own, else the film rate.
    static constexpr double kDefaultFps = 24.0;
    double PlaybackFps(double asked) const { return asked > 0.0 ? asked : rate > 0.0 ? rate : kDefaultFps; }
    // Frames it holds; 0 when it gives as many as asked (a still picture, the demo clip).
    std::uint64_t Length() const { return length; }
    // Frames rendered when neither a count nor a duration is asked for.
    virtual std::uint64_t DefaultFrames(double /*fps*/) const { return length ? length : 1; }

    // The next frame, in order from the first; `seconds` is its time in the clip.
    virtual bool Next(double seconds, Image* frame, std::string* error) = 0;
    // The same frame as a host hands it to a plug-in: the placement's part of it, premultiplied,
    // rows bottom-up (ToHostPicture of CropInput of Next's frame), into *picture, whose storage
    // is reused when it has the same size.
    virtual bool NextPicture(double seconds, const Placement& placement, hostkit::Picture* picture, std::string* error);

protected:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double rate = 0.0;
    std::uint64_t length = 0;

private:
    Image straight;  // NextPicture's frame before it is handed over
};

// Opens IN (see FrameSource). The demo clip is drawn at demoWidth x demoHeight.
std::unique_ptr<FrameSource> OpenFrameSource(const std::string& input, std::uint32_t demoWidth,
                                             std::uint32_t demoHeight, std::string* error);

}  // namespace fxrender
