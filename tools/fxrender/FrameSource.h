#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fxrender/Image.h"
#include "tools/fxrender/FrameRate.h"
#include "tools/fxrender/Placement.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// A video's first sound stream, as the encoder reads it again from the file.
struct SoundTrack {
    std::string file;
    std::string codec;  // ffmpeg's name of it (aac, opus, pcm_s16le, ...); empty: no sound
    int sampleRate = 0;
    int channels = 0;
    double offset = 0.0;  // seconds into the file (from its start) where the first video frame starts
};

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
    // Frames per second of its own; unset when it has none (pictures, sequences, the demo
    // clip). A video's average rate, or the rate it declares when that is the average
    // within rounding (so a 29.97 clip has 30000/1001).
    double Rate() const { return rate.Value(); }
    const FrameRate& OwnRate() const { return rate; }
    // True for a video whose frames are not evenly spaced at that rate: each is shown at
    // its own time.
    bool Variable() const { return variable; }
    // The rate to play at: the one asked for when set, else its own, else the film rate.
    // A video then gives its frames by their time at that rate: frames are shown twice or
    // skipped, and the clip keeps its speed.
    static constexpr std::int64_t kDefaultFps = 24;
    FrameRate PlaybackRate(const FrameRate& asked) {
        playback = asked.IsSet() ? asked : rate.IsSet() ? rate : FrameRate{kDefaultFps, 1};
        return playback;
    }
    // Frames it holds; 0 when it gives as many as asked (a still picture, the demo clip).
    std::uint64_t Length() const { return length; }
    // Seconds from its first frame's start to its last frame's end; 0 without a rate.
    double Seconds() const { return seconds; }
    // Frames a playback at fps takes to show all of them (Length for sources without a rate).
    std::uint64_t FramesAt(double fps) const;
    // Frames rendered when neither a count nor a duration is asked for.
    virtual std::uint64_t DefaultFrames(double fps) const { return length ? FramesAt(fps) : 1; }
    // The files it reads (none for the built-in clip), so an output never replaces one.
    const std::vector<std::string>& Files() const { return files; }
    // The sound of a video; none (an empty codec) for every other input.
    const SoundTrack& Sound() const { return sound; }
    // True once Next failed because the input ended before Length frames (a damaged or cut
    // file), not because a frame could not be read.
    bool Ended() const { return ended; }

    // Frames will be asked for from `seconds` on (before the first Next): a video seeks there
    // rather than decoding every frame before, a sequence starts at the frame of that time.
    virtual bool StartAt(double /*seconds*/, std::string* /*error*/) { return true; }
    // The next frame, in order from the first (or StartAt's); `seconds` is its time in the clip.
    virtual bool Next(double seconds, Image* frame, std::string* error) = 0;
    // The same frame as a host hands it to a plug-in: the placement's part of it, premultiplied,
    // rows bottom-up (ToHostPicture of CropInput of Next's frame), into *picture, whose storage
    // is reused when it has the same size.
    virtual bool NextPicture(double seconds, const Placement& placement, hostkit::Picture* picture, std::string* error);

protected:
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelAspect aspect;
    FrameRate rate;
    bool variable = false;
    FrameRate playback;  // unset: its own rate
    std::uint64_t length = 0;
    double seconds = 0.0;
    std::vector<std::string> files;
    SoundTrack sound;
    bool ended = false;

private:
    Image straight;  // NextPicture's frame before it is handed over
};

// Opens IN (see FrameSource). The demo clip is drawn at demoWidth x demoHeight.
std::unique_ptr<FrameSource> OpenFrameSource(const std::string& input, std::uint32_t demoWidth,
                                             std::uint32_t demoHeight, std::string* error);

}  // namespace fxrender
