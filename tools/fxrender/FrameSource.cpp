#include "tools/fxrender/FrameSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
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
        files = {path};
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
        shownPattern = pattern;
        // Numbering starts at 0 or at 1 (or up to 4, as ffmpeg looks).
        for (first = 0; first <= 4 && !Exists(name.Format(first)); ++first) {
        }
        if (first > 4) {
            *error = "input sequence " + pattern + " not found: no " + name.Format(0) + " or " + name.Format(1);
            return false;
        }
        while (Exists(name.Format(first + length)))
            files.push_back(name.Format(first + length++));
        // Frames numbered after a missing one belong to the sequence too: the input ends at
        // the gap, as a damaged video ends early, and says so.
        const std::vector<std::uint64_t> numbers = name.ExistingNumbers();
        for (const std::uint64_t number : numbers)
            if (number > first + length)
                files.push_back(name.Format(number));
        if (!numbers.empty() && numbers.back() > first + length) {
            gap = first + length;
            length = numbers.back() - first + 1;
        }
        Image probe;
        if (!LoadImageFile(name.Format(first), &probe, error))
            return false;
        width = probe.width;
        height = probe.height;
        return true;
    }
    // A sequence has no time of its own: frame k is shown at the playback's frame k.
    bool StartAt(double seconds, std::string*) override {
        next = static_cast<std::uint64_t>(std::floor(seconds * playback.Value() + 1e-6));
        return true;
    }
    bool Next(double, Image* frame, std::string* error) override {
        const std::uint64_t number = first + next++;
        const std::string path = name.Format(number);
        if (gap && number == *gap) {
            ended = true;
            *error = "the sequence " + shownPattern + " ends at the missing " + path + " (frames up to " +
                     name.Format(first + length - 1) + " follow it)";
            return false;
        }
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
    std::string shownPattern;
    std::uint64_t first = 0;
    std::uint64_t next = 0;
    std::optional<std::uint64_t> gap;  // the first missing number before the last frame
};

// The lines of a program's answer.
std::vector<std::string> SplitLines(const std::string& answer) {
    std::vector<std::string> lines;
    std::istringstream stream(answer);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// ffprobe's "key=value" lines as a map.
std::map<std::string, std::string> Fields(const std::string& answer) {
    std::map<std::string, std::string> fields;
    for (const std::string& line : SplitLines(answer)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// What ffprobe answers to these arguments (its standard output); false with *error.
bool AskFfprobe(const std::vector<std::string>& arguments, const std::string& file, std::string* answer,
                std::string* error) {
    std::vector<std::string> command = {"ffprobe", "-v", "error"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(file);
    ChildProcess probe;
    if (!probe.Start(command, ChildProcess::Direction::FromChild)) {
        *error = probe.Error();
        return false;
    }
    *answer = probe.ReadAll();
    if (!probe.Finish()) {
        *error = "cannot decode " + file + ": " + probe.Error();
        return false;
    }
    return true;
}

// A number ffprobe printed; `otherwise` for "N/A" and anything unreadable.
double ProbedSeconds(const std::string& text, double otherwise) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) ? value : otherwise;
}

// "30000/1001" as ffprobe prints rates; unset for "0/0" and anything out of reason.
FrameRate ProbedRate(const std::string& text) {
    FrameRate rate;
    if (!FrameRate::Parse(text, &rate) || rate.Value() > 1000.0)
        return FrameRate{};
    return rate;
}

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
        if (!Probe(path, error) || !ProbeTimes(error) || !ProbeSound(error))
            return false;
        files = {path};
        hdr = DecodeHdr(transfer, path);
        if (!hdr.note.empty())
            std::fprintf(stderr, "%s\n", hdr.note.c_str());
        return true;
    }

    // Decoding starts at the frame shown at `seconds`: ffmpeg seeks to the key frame before it
    // and decodes on, dropping the frames before the seek time, so the first frame given is
    // exactly that one. The seek time is half way back to the frame before, clear of rounding.
    bool StartAt(double seconds, std::string* error) override {
        const std::uint64_t frame = FrameAt(seconds);
        if (frame == 0)
            return StartDecoder(0.0, error);
        decoded = frame;
        return StartDecoder(firstStamp + (times[frame - 1] + times[frame]) / 2.0, error);
    }

    // The frame shown at `at` seconds from the first frame's start: the last one that started
    // by then. Frames are read in order; one that the next output frame shows again (playing
    // faster than the clip, or a slow stretch of a variable-rate clip) is kept as a copy.
    bool Next(double at, Image* frame, std::string* error) override {
        if (!started && !StartDecoder(0.0, error))
            return false;
        const std::uint64_t wanted = FrameAt(at);
        if (wanted < decoded && holding) {
            *frame = held;
        } else {
            do {
                if (!ReadFrame(frame, error))
                    return false;
            } while (decoded <= wanted);
        }
        holding = playback.IsSet() && FrameAt(at + 1.0 / playback.Value()) == wanted;
        if (holding)
            held = *frame;
        return true;
    }

private:
    // Frames as players show them: rotated by ffmpeg as the file says (the size probed already
    // swapped), in their stored pixel aspect, each once, in the order shown, HDR tone-mapped;
    // from the time stamp `seek` on when it is set.
    bool StartDecoder(double seek, std::string* error) {
        std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error"};
        if (seek > 0.0) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%.6f", seek);
            // The stamp as the file has it, not counted from the file's start.
            arguments.insert(arguments.end(), {"-seek_timestamp", "1", "-ss", stamp});
        }
        arguments.insert(arguments.end(), {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough"});
        arguments.insert(arguments.end(), hdr.filter.begin(), hdr.filter.end());
        arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        started = true;
        if (!decoder.Start(arguments, ChildProcess::Direction::FromChild)) {
            *error = decoder.Error();
            return false;
        }
        return true;
    }

    bool Probe(const std::string& file, std::string* error) {
        path = file;
        std::string answer;
        if (!AskFfprobe({"-select_streams", "v:0", "-show_entries",
                         "stream=width,height,avg_frame_rate,r_frame_rate,sample_aspect_ratio,start_time,color_transfer:"
                         "stream_side_data=rotation",
                         "-of", "default=noprint_wrappers=1"},
                        file, &answer, error))
            return false;
        std::map<std::string, std::string> fields = Fields(answer);
        width = static_cast<std::uint32_t>(std::strtoul(fields["width"].c_str(), nullptr, 10));
        height = static_cast<std::uint32_t>(std::strtoul(fields["height"].c_str(), nullptr, 10));
        averageRate = ProbedRate(fields["avg_frame_rate"]);
        declaredRate = ProbedRate(fields["r_frame_rate"]);
        videoStart = ProbedSeconds(fields["start_time"], 0.0);
        if (width == 0 || height == 0 || width > 16384 || height > 16384) {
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

    // Each frame's start, from its packet's time stamp (packets the file marks as discarded,
    // such as those before an edit list's start, give no frame), in the order shown.
    bool ProbeTimes(std::string* error) {
        std::string answer;
        if (!AskFfprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time,flags", "-of",
                         "csv=p=0"},
                        path, &answer, error))
            return false;
        double end = 0.0;
        bool stamped = true;
        for (const std::string& line : SplitLines(answer)) {
            const std::size_t first = line.find(','), second = line.find(',', first + 1);
            if (first == std::string::npos || second == std::string::npos ||
                line.find('D', second) != std::string::npos)
                continue;
            const double at = ProbedSeconds(line.substr(0, first), std::nan(""));
            stamped = stamped && !std::isnan(at);
            times.push_back(at);
            end = std::max(end, at + ProbedSeconds(line.substr(first + 1, second - first - 1), 0.0));
        }
        length = times.size();
        if (length == 0) {
            *error = "cannot decode " + path + ": no video frames found";
            return false;
        }
        if (!averageRate.IsSet())
            averageRate = declaredRate.IsSet() ? declaredRate : FrameRate{kDefaultFps, 1};
        // The average, or the rate the file declares when it is that within rounding
        // (29.97 is 30000/1001).
        constexpr double kRounding = 0.01;
        const bool declaredIsAverage =
            declaredRate.IsSet() &&
            std::fabs(averageRate.Value() - declaredRate.Value()) <= kRounding * declaredRate.Value();
        rate = declaredIsAverage ? declaredRate : averageRate;
        // Frames each within half a frame of their place at that rate are evenly spaced (and
        // exactly so from here on, whatever the stamps' rounding); otherwise each has its time.
        std::sort(times.begin(), times.end());
        const double zero = stamped ? times.front() : 0.0;
        firstStamp = zero;
        for (std::size_t i = 0; i < times.size() && stamped; ++i)
            variable = variable || std::fabs(times[i] - zero - rate.SecondsOf(i)) > 0.5 * rate.SecondsOf(1);
        for (std::size_t i = 0; i < times.size(); ++i)
            times[i] = variable ? times[i] - zero : rate.SecondsOf(i);
        seconds = variable && end > zero ? end - zero : rate.SecondsOf(length);
        return true;
    }

    bool ProbeSound(std::string* error) {
        std::string answer;
        if (!AskFfprobe({"-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels,start_time",
                         "-of", "default=noprint_wrappers=1"},
                        path, &answer, error))
            return false;
        std::map<std::string, std::string> fields = Fields(answer);
        if (fields["codec_name"].empty())
            return true;
        sound.file = path;
        sound.codec = fields["codec_name"];
        sound.sampleRate = std::atoi(fields["sample_rate"].c_str());
        sound.channels = std::atoi(fields["channels"].c_str());
        // The file's timeline starts with its earliest stream; the sound is cut from where
        // the first frame starts.
        const double soundStart = ProbedSeconds(fields["start_time"], videoStart);
        sound.offset = std::max(0.0, videoStart - std::min(videoStart, soundStart));
        return true;
    }

    // The index of the frame shown at `at` seconds.
    std::uint64_t FrameAt(double at) const {
        const auto after = std::upper_bound(times.begin(), times.end(), at + kTimeSlack);
        return after == times.begin() ? 0 : static_cast<std::uint64_t>(after - times.begin() - 1);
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
    FrameRate averageRate;
    FrameRate declaredRate;
    double videoStart = 0.0;
    std::vector<double> times;  // each frame's start from the first's, in seconds
    double firstStamp = 0.0;    // the first frame's time stamp in the file
    std::string transfer;       // as ffprobe names it: smpte2084 (PQ), arib-std-b67 (HLG), bt709, ...
    HdrDecoding hdr;
    ChildProcess decoder;
    bool started = false;       // the decoder, once: on the first Next, or by StartAt
    std::uint64_t decoded = 0;  // the index of the next frame read
    Image held;                 // the last frame read, when the next output frame shows it again
    bool holding = false;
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
    if (seconds <= 0.0 || length == 0 || fps <= 0.0)
        return length;
    // The frames that start within the clip's seconds.
    const double frames = std::ceil(seconds * fps - 1e-6);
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
