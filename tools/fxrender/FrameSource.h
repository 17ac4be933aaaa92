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

    // The stored size of its frames, as Next gives them.
    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    // The shape of its stored pixels (anamorphic video), and the size players show it at.
    PixelAspect Aspect() const { return aspect; }
    std::uint32_t DisplayWidth() const;
    std::uint32_t DisplayHeight() const;
    // Frames per second of its own; 0 when it has none (pictures, sequences, the demo clip).
    double Rate() const { return rate; }
    // The rate to play at: the one asked for when above 0, else its own, else the film rate.
    // A video then gives its frames by their time at that rate: frames are shown twice or
    // skipped, and the clip keeps its speed.
    static constexpr double kDefaultFps = 24.0;
    double PlaybackFps(double asked) {
        playbackFps = asked > 0.0 ? asked : rate > 0.0 ? rate : kDefaultFps;
        return playbackFps;
    }
    // Frames it holds; 0 when it gives as many as asked (a still picture, the demo clip).
    std::uint64_t Length() const { return length; }
    // Frames a playback at fps takes to show all of them (Length for sources without a rate).
    std::uint64_t FramesAt(double fps) const;
    // Frames rendered when neither a count nor a duration is asked for.
    virtual std::uint64_t DefaultFrames(double fps) const { return length ? FramesAt(fps) : 1; }
    // True once Next failed because the input ended before Length frames (a damaged or cut
    // file), not because a frame could not be read.
    bool Ended() const { return ended; }

    // The next frame, in order from the first; `seconds` is its time in the clip.
    virtual bool Next(double seconds, Image* frame, std::string* error) = 0;
    // The same frame as a host hands it to a plug-in: the placement's part of it, premultiplied,
    // rows bottom-up (ToHostPicture of CropInput of Next's frame), into *picture, whose storage
    // is reused when it has the same size.
    virtual bool NextPicture(double seconds, const Placement& placement, hostkit::Picture* picture, std::string* error);

protected:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelAspect aspect;
    double rate = 0.0;
    double playbackFps = 0.0;  // 0: its own rate
    std::uint64_t length = 0;
    bool ended = false;

private:
    Image straight;  // NextPicture's frame before it is handed over
};

// Opens IN (see FrameSource). The demo clip is drawn at demoWidth x demoHeight.
std::unique_ptr<FrameSource> OpenFrameSource(const std::string& input, std::uint32_t demoWidth,
                                             std::uint32_t demoHeight, std::string* error);

}  // namespace fxrender
