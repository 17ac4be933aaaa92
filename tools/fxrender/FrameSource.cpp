#include "tools/fxrender/FrameSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "tools/fxrender/ChildProcess.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/HdrInput.h"

namespace fxrender {

namespace {

constexpr const char* kDemoPrefix = "demo:";

bool IsPictureExtension(const std::string& extension) {
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "bmp" ||
           extension == "tga";
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

class StillPicture : public FrameSource {
public:
    bool Open(const std::string& path, std::string* error) {
        if (!LoadImageFile(path, &picture, error))
            return false;
        width = picture.width;
        height = picture.height;
        return true;
    }
    bool Next(double, Image* frame, std::string*) override {
        *frame = picture;
        return true;
    }

private:
    Image picture;
};

class PictureSequence : public FrameSource {
public:
    bool Open(const std::string& pattern, std::string* error) {
        if (!name.Parse(pattern, error))
            return false;
        // Numbering starts at 0 or at 1 (or up to 4, as ffmpeg looks).
        for (first = 0; first <= 4 && !Exists(name.Format(first)); ++first) {
        }
        if (first > 4) {
            *error = "input sequence " + pattern + " not found: no " + name.Format(0) + " or " + name.Format(1);
            return false;
        }
        while (Exists(name.Format(first + length)))
            ++length;
        Image probe;
        if (!LoadImageFile(name.Format(first), &probe, error))
            return false;
        width = probe.width;
        height = probe.height;
        return true;
    }
    bool Next(double, Image* frame, std::string* error) override {
        const std::string path = name.Format(first + next++);
        if (!LoadImageFile(path, frame, error))
            return false;
        if (frame->width != width || frame->height != height) {
            *error = path + " is " + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                     ", the sequence started at " + std::to_string(width) + "x" + std::to_string(height);
            return false;
        }
        return true;
    }

private:
    NumberedName name;
    std::uint64_t first = 0;
    std::uint64_t next = 0;
};

class VideoFile : public FrameSource {
public:
    bool Open(const std::string& path, std::string* error) {
        if (!Exists(path)) {
            *error = "input not found: " + path;
            return false;
        }
        if (FindProgram("ffprobe").empty() || FindProgram("ffmpeg").empty()) {
            *error = "reading the video " + path + " needs ffmpeg and ffprobe, not found on PATH (scripts/install-deps installs them)";
            return false;
        }
        if (!Probe(path, error))
            return false;
        // Frames as players show them: rotated by ffmpeg as the file says (the size probed
        // already swapped), in their stored pixel aspect, at their own rate, HDR tone-mapped.
        const HdrDecoding hdr = DecodeHdr(transfer, path);
        if (!hdr.note.empty())
            std::fprintf(stderr, "%s\n", hdr.note.c_str());
        std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-i", path,
                                              "-map", "0:v:0", "-fps_mode", "passthrough"};
        arguments.insert(arguments.end(), hdr.filter.begin(), hdr.filter.end());
        arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        if (!decoder.Start(arguments, ChildProcess::Direction::FromChild)) {
            *error = decoder.Error();
            return false;
        }
        return true;
    }

    // The frame shown at `seconds` of the clip: the last one that started by then (without a
    // rate of its own, simply the next). Frames are read in order; one asked for again
    // (playing faster than the clip's rate) is a copy.
    bool Next(double seconds, Image* frame, std::string* error) override {
        const bool timed = playbackFps > 0.0 && rate > 0.0;
        const double at = timed ? seconds * rate : static_cast<double>(decoded);
        const auto wanted = static_cast<std::uint64_t>(std::max(0.0, std::floor(at + kTimeSlack)));
        if (wanted < decoded && held.IsValid()) {
            *frame = held;
            return true;
        }
        do {
            if (!ReadFrame(frame, error))
                return false;
        } while (decoded <= wanted);
        if (timed && playbackFps > rate)
            held = *frame;
        return true;
    }

private:
    bool Probe(const std::string& file, std::string* error) {
        path = file;
        ChildProcess probe;
        if (!probe.Start({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=width,height,avg_frame_rate,r_frame_rate,nb_read_packets,sample_aspect_ratio,color_transfer:"
                          "stream_side_data=rotation",
                          "-of",
                          "default=noprint_wrappers=1", file},
                         ChildProcess::Direction::FromChild)) {
            *error = probe.Error();
            return false;
        }
        const std::string answer = probe.ReadAll();
        if (!probe.Finish()) {
            *error = "cannot decode " + file + ": " + probe.Error();
            return false;
        }
        std::map<std::string, std::string> fields;
        std::size_t start = 0;
        while (start < answer.size()) {
            std::size_t end = answer.find('\n', start);
            if (end == std::string::npos)
                end = answer.size();
            const std::string line = answer.substr(start, end - start);
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                fields[line.substr(0, equals)] = line.substr(equals + 1);
            start = end + 1;
        }
        width = static_cast<std::uint32_t>(std::strtoul(fields["width"].c_str(), nullptr, 10));
        height = static_cast<std::uint32_t>(std::strtoul(fields["height"].c_str(), nullptr, 10));
        length = std::strtoull(fields["nb_read_packets"].c_str(), nullptr, 10);
        rate = Rational(fields["avg_frame_rate"]);
        if (rate <= 0.0)
            rate = Rational(fields["r_frame_rate"]);
        if (width == 0 || height == 0 || length == 0 || width > 16384 || height > 16384) {
            *error = "cannot decode " + file + ": no video frames found";
            return false;
        }
        aspect = ParseAspect(fields["sample_aspect_ratio"]);
        transfer = fields["color_transfer"];
        // A quarter turn either way stands the picture up; ffmpeg turns the pixels' aspect too.
        const double turn = std::fmod(std::fabs(std::strtod(fields["rotation"].c_str(), nullptr)), 180.0);
        if (std::fabs(turn - 90.0) < 1.0) {
            std::swap(width, height);
            std::swap(aspect.width, aspect.height);
        }
        return true;
    }

    // "64:45"; square for "0:1", "N/A" or anything out of reason.
    static PixelAspect ParseAspect(const std::string& text) {
        constexpr unsigned long kLargest = 65535;
        char* end = nullptr;
        const unsigned long across = std::strtoul(text.c_str(), &end, 10);
        if (*end != ':')
            return PixelAspect{};
        const unsigned long down = std::strtoul(end + 1, nullptr, 10);
        if (across == 0 || down == 0 || across > kLargest || down > kLargest)
            return PixelAspect{};
        return PixelAspect{static_cast<std::uint32_t>(across), static_cast<std::uint32_t>(down)};
    }

    static double Rational(const std::string& text) {
        char* end = nullptr;
        const double numerator = std::strtod(text.c_str(), &end);
        if (*end != '/')
            return std::isfinite(numerator) ? numerator : 0.0;
        const double denominator = std::strtod(end + 1, nullptr);
        return denominator > 0.0 && std::isfinite(numerator / denominator) ? numerator / denominator : 0.0;
    }

    bool ReadFrame(Image* frame, std::string* error) {
        if (frame->width != width || frame->height != height || !frame->IsValid())
            *frame = Image(width, height);
        bool atEnd = false;
        if (decoder.Read(frame->rgba.data(), frame->ByteCount(), &atEnd)) {
            ++decoded;
            return true;
        }
        ended = atEnd;
        *error = atEnd ? "the video " + path + " ended at frame " + std::to_string(decoded)
                       : "reading frames from ffmpeg failed";
        if (!decoder.Finish())
            *error += ": " + decoder.Error();
        return false;
    }

    // A frame time a rounding error short of a frame's start still shows that frame.
    static constexpr double kTimeSlack = 1e-6;

    std::string path;
    std::string transfer;  // as ffprobe names it: smpte2084 (PQ), arib-std-b67 (HLG), bt709, ...
    ChildProcess decoder;
    std::uint64_t decoded = 0;  // frames read so far
    Image held;                 // the last frame read, when frames may be shown twice
};

class DemoSource : public FrameSource {
public:
    DemoSource(std::uint32_t w, std::uint32_t h) : clip(w, h) {
        width = w;
        height = h;
    }
    std::uint64_t DefaultFrames(double fps) const override {
        return static_cast<std::uint64_t>(std::max(1.0, std::round(kDemoDefaultSeconds * fps)));
    }
    bool Next(double seconds, Image* frame, std::string*) override {
        clip.Frame(seconds, frame);
        return true;
    }
    bool NextPicture(double seconds, const Placement& placement, hostkit::Picture* picture,
                     std::string* error) override {
        if (placement.CropsInput(width, height))
            return FrameSource::NextPicture(seconds, placement, picture, error);
        clip.HostFrame(seconds, picture);
        return true;
    }

private:
    DemoClip clip;
};

}  // namespace

std::uint32_t FrameSource::DisplayWidth() const {
    std::uint32_t shownWidth = 0, shownHeight = 0;
    DisplaySize(width, height, aspect, &shownWidth, &shownHeight);
    return shownWidth;
}

std::uint32_t FrameSource::DisplayHeight() const {
    std::uint32_t shownWidth = 0, shownHeight = 0;
    DisplaySize(width, height, aspect, &shownWidth, &shownHeight);
    return shownHeight;
}

std::uint64_t FrameSource::FramesAt(double fps) const {
    if (rate <= 0.0 || length == 0 || fps <= 0.0)
        return length;
    // The frames that start within the clip's length / rate seconds.
    const double frames = std::ceil(static_cast<double>(length) * fps / rate - 1e-6);
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(frames));
}

bool FrameSource::NextPicture(double seconds, const Placement& placement, hostkit::Picture* picture,
                              std::string* error) {
    if (!Next(seconds, &straight, error))
        return false;
    straight = CropInput(std::move(straight), placement);
    ToHostPicture(straight, picture);
    return true;
}

std::unique_ptr<FrameSource> OpenFrameSource(const std::string& input, std::uint32_t demoWidth,
                                             std::uint32_t demoHeight, std::string* error) {
    if (input.rfind(kDemoPrefix, 0) == 0) {
        if (input.size() > std::string(kDemoPrefix).size()) {
            *error = "unknown built-in clip " + input + " (the one built-in clip is demo:)";
            return nullptr;
        }
        return std::make_unique<DemoSource>(demoWidth, demoHeight);
    }
    // An existing file is read as itself, whatever its name: 50%off.jpg is no sequence.
    if (NumberedName::LooksNumbered(input) && !Exists(input)) {
        auto sequence = std::make_unique<PictureSequence>();
        return sequence->Open(input, error) ? std::move(sequence) : nullptr;
    }
    if (IsPictureExtension(LowerExtension(input))) {
        auto still = std::make_unique<StillPicture>();
        return still->Open(input, error) ? std::move(still) : nullptr;
    }
    auto video = std::make_unique<VideoFile>();
    return video->Open(input, error) ? std::move(video) : nullptr;
}

}  // namespace fxrender
