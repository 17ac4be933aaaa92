#include "tools/fxrender/FrameSink.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/fxrender/ChildProcess.h"
#include "tools/fxrender/Image.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/ReadBack.h"

namespace fxrender {

namespace {

// One picture, the last frame: a PNG keeps the alpha channel, straight, so viewers show the
// picture as the plug-in drew it; a JPEG has none and gets it composited over black, as video.
class SinglePicture : public FrameSink {
public:
    // `jpegQuality` 0: a PNG.
    bool Open(const std::string& path, int quality, std::string* error) {
        jpegQuality = quality;
        return file.Create(path, error);
    }
    bool Write(const OutputFrame& frame, std::string*) override {
        last = frame.picture;
        return true;
    }
    bool Finish(std::string* error) override {
        if (jpegQuality > 0)
            return SaveJpeg(file.TemporaryPath(), file.FinalPath(), FromHostPicture(last, AlphaOutput::OverBlack),
                            jpegQuality, error);
        return SavePng(file.TemporaryPath(), file.FinalPath(), FromHostPicture(last, AlphaOutput::Straight), error);
    }
    bool Commit(std::string* error) override { return file.Commit(error); }

private:
    PendingFile file;
    hostkit::Picture last;
    int jpegQuality = 0;
};

class PngSequence : public FrameSink {
public:
    bool Open(const std::string& pattern, std::string* error) {
        if (!name.Parse(pattern, error))
            return false;
        files.emplace_back();
        return files.back().Create(name.Format(0), error);
    }
    bool Write(const OutputFrame& frame, std::string* error) override {
        if (written == files.size()) {
            files.emplace_back();
            if (!files.back().Create(name.Format(written), error))
                return false;
        }
        const PendingFile& file = files[written++];
        return SavePng(file.TemporaryPath(), file.FinalPath(), FromHostPicture(frame.picture, AlphaOutput::Straight),
                       error);
    }
    bool Finish(std::string*) override { return true; }
    bool Commit(std::string* error) override {
        for (PendingFile& file : files)
            if (!file.Commit(error))
                return false;
        // Frames numbered on from this run's last, left by an earlier and longer run, would
        // play on after it: removed, up to the first number missing, but only the PNGs that
        // carry fxrender's mark. Anything else is someone's file and stays.
        std::uint64_t stale = files.size();
        while (WrittenByFxrender(name.Format(stale)) && unlink(name.Format(stale).c_str()) == 0)
            ++stale;
        if (stale > files.size())
            std::fprintf(stderr, "fxrender: removed %s to %s, left from an earlier, longer render\n",
                         name.Format(files.size()).c_str(), name.Format(stale - 1).c_str());
        if (access(name.Format(stale).c_str(), F_OK) == 0)
            std::fprintf(stderr,
                         "fxrender: warning: %s follows the frames written but fxrender did not write it: "
                         "left as it is\n",
                         name.Format(stale).c_str());
        return true;
    }

private:
    NumberedName name;
    std::vector<PendingFile> files;
    std::size_t written = 0;
};

// Video is composited over black, or keeps straight alpha where the codec takes it (--alpha).
class VideoFile : public FrameSink {
public:
    bool Open(const std::string& path, const std::string& extension, std::uint32_t width, std::uint32_t height,
              const FrameRate& rate, const VideoEncoding& video, const SoundRoute& sound, std::string* error) {
        if (FindProgram("ffmpeg").empty()) {
            *error = "writing the video " + path + " needs ffmpeg, not found on PATH (scripts/install-deps installs it)";
            return false;
        }
        if (!file.Create(path, error))
            return false;
        // GIF takes the plug-in's rows as they are: bottom-up, premultiplied (over black once the
        // alpha byte is ignored); ffmpeg's flip only changes where its rows start. Opaque video
        // takes the NV12 planes converted on the GPU, in even sizes (padded on the right and
        // top); ProRes and alpha take RGBA rows made top-down and straight on the encoding thread.
        gif = extension == "gif";
        planes = !gif && TakesPlanes(video, extension);
        alpha = video.alpha;
        const std::string size = planes ? std::to_string(Nv12ReadBack::Padded(width)) + "x" +
                                              std::to_string(Nv12ReadBack::Padded(height))
                                        : std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y",
                                              "-f", "rawvideo", "-pix_fmt", planes ? "nv12" : gif ? "rgb0" : "rgba",
                                              "-s", size, "-framerate", rate.Text(), "-i", "-"};
        arguments.insert(arguments.end(), sound.input.begin(), sound.input.end());
        const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                                "-color_trc", "bt709", "-color_range", "tv"};
        std::vector<std::string> encoding;
        if (gif) {
            encoding = {"-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer",
                        "-loop", "0", "-f", "gif"};
        } else {
            // VP9 keeps odd sizes: the padding goes again. 4:2:0 H.264 and H.265 need even
            // sizes: an odd row or column stays padded.
            const bool padded = Nv12ReadBack::Padded(width) != width || Nv12ReadBack::Padded(height) != height;
            std::string crop;
            if (planes && padded && extension == "webm")
                crop = "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:" +
                       std::to_string(Nv12ReadBack::Padded(height) - height) + ":exact=1";
            else if (planes && padded)
                sizeNote = path + " is " + size + ": " + (ChosenCodec(video, extension) == VideoCodec::H265 ? "H.265" : "H.264") +
                           " in 4:2:0 takes even sizes, so the " + std::to_string(width) + "x" +
                           std::to_string(height) + " frames are padded black";
            encoding = EncoderArguments(video, extension, crop);
        }
        arguments.insert(arguments.end(), encoding.begin(), encoding.end());
        arguments.insert(arguments.end(), sound.output.begin(), sound.output.end());
        if (!gif)
            arguments.insert(arguments.end(), bt709.begin(), bt709.end());
        arguments.push_back(file.TemporaryPath());
        if (!encoder.Start(arguments, ChildProcess::Direction::ToChild)) {
            *error = encoder.Error();
            return false;
        }
        target = path;
        return true;
    }
    FrameFormat Format() const override { return planes ? FrameFormat::Nv12 : FrameFormat::Rgba; }
    bool Write(const OutputFrame& frame, std::string* error) override {
        if (!planes && !gif)
            rows = FromHostPicture(frame.picture, alpha ? AlphaOutput::Straight : AlphaOutput::OverBlack);
        const std::vector<std::uint8_t>& bytes = planes ? frame.nv12 : gif ? frame.picture.rgba : rows.rgba;
        if (encoder.Write(bytes.data(), bytes.size()))
            return true;
        encoder.Finish();
        *error = "cannot write " + target + ": " + encoder.Error();
        return false;
    }
    bool Finish(std::string* error) override {
        if (encoder.Finish())
            return true;
        *error = "cannot write " + target + ": " + encoder.Error();
        return false;
    }
    bool Commit(std::string* error) override { return file.Commit(error); }

private:
    PendingFile file;
    ChildProcess encoder;
    std::string target;
    bool gif = false;
    bool planes = false;
    bool alpha = false;
    Image rows;  // RGBA frames top-down, as ffmpeg reads them
};

}  // namespace

namespace {

bool IsVideoExtension(const std::string& extension) {
    return extension == "mp4" || extension == "mov" || extension == "mkv" || extension == "webm" ||
           extension == "gif";
}

bool Among(const std::string& codec, const std::vector<std::string>& codecs) {
    return std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
}

}  // namespace

bool CheckVideoSize(const std::string& output, std::uint32_t width, std::uint32_t height, std::string* error) {
    const std::string extension = LowerExtension(output);
    if (!IsVideoExtension(extension))
        return true;
    // ffmpeg refuses any picture whose (width + 128) x (height + 128) x 8 bytes would reach
    // INT_MAX, in its own frames as in the encoders; H.264 and VP9 are given the even size.
    constexpr std::int64_t kMargin = 128, kBound = std::int64_t{1} << 28;
    const bool even = extension != "gif";
    const std::int64_t w = even ? Nv12ReadBack::Padded(width) : width;
    const std::int64_t h = even ? Nv12ReadBack::Padded(height) : height;
    if ((w + kMargin) * (h + kMargin) < kBound)
        return true;
    std::int64_t fits = (kBound - 1) / (w + kMargin) - kMargin;
    if (even)
        fits -= fits & 1;
    *error = output + " cannot be " + std::to_string(width) + "x" + std::to_string(height) +
             ": ffmpeg takes video frames only while (width + 128) x (height + 128) stays below " +
             std::to_string(kBound) + " (" + std::to_string(width) + "x" + std::to_string(fits) + " fits)";
    return false;
}

SoundRoute RouteSound(const SoundTrack& sound, const std::string& output, double seconds, bool wanted) {
    SoundRoute route;
    if (sound.codec.empty())
        return route;
    const std::string extension = LowerExtension(output);
    if (!IsVideoExtension(extension) || extension == "gif") {
        route.said = "not kept: " +
                     std::string(extension == "gif"                     ? "a GIF"
                                 : NumberedName::LooksNumbered(output) ? "a PNG sequence"
                                                                       : "a picture") +
                     " holds no sound";
        return route;
    }
    if (!wanted) {
        route.said = "left out (--no-audio)";
        return route;
    }
    // What each container takes as it is; anything else is encoded into its usual codec.
    const std::vector<std::string> mp4 = {"aac", "mp3", "ac3", "eac3", "alac"};
    std::vector<std::string> mov = mp4;
    for (const char* pcm : {"pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_f32le"})
        mov.push_back(pcm);
    const bool copied = extension == "mkv" || (extension == "mp4" && Among(sound.codec, mp4)) ||
                        (extension == "mov" && Among(sound.codec, mov)) ||
                        (extension == "webm" && Among(sound.codec, {"opus", "vorbis"}));
    const bool opus = extension == "webm";
    // Both encoders take at most 7.1 without a channel mapping of the user's choosing.
    constexpr int kMostChannels = 8;
    if (!copied && sound.channels > kMostChannels) {
        route.said = "not kept";
        route.warning = "the sound of " + sound.file + " is not kept: it has " + std::to_string(sound.channels) +
                        " channels, and " + (opus ? "Opus" : "AAC") + " in " + (opus ? "WebM" : "MP4/MOV") +
                        " takes at most " + std::to_string(kMostChannels) + " (write .mkv to keep them)";
        return route;
    }
    char from[32], length[32];
    std::snprintf(from, sizeof from, "%.6f", sound.offset);
    std::snprintf(length, sizeof length, "%.6f", seconds);
    if (sound.offset > 0.0)
        route.input = {"-ss", from};
    const std::vector<std::string> open = {"-t", length, "-i", sound.file};
    route.input.insert(route.input.end(), open.begin(), open.end());
    route.output = {"-map", "0:v:0", "-map", "1:a:0", "-shortest"};
    std::vector<std::string> codec;
    if (copied)
        codec = {"-c:a", "copy"};
    else if (opus)  // libopus takes 48 kHz and its fractions only
        codec = {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000"};
    else
        codec = {"-c:a", "aac", "-b:a", "192k"};
    route.output.insert(route.output.end(), codec.begin(), codec.end());
    route.said = copied ? "copied (" + sound.codec + ")"
                        : std::string("encoded to ") + (opus ? "Opus" : "AAC") + " (from " + sound.codec + ")";
    return route;
}

std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         const FrameRate& rate, const VideoEncoding& video, const SoundRoute& sound,
                                         int jpegQuality, std::string* error) {
    const std::string extension = LowerExtension(output);
    if (extension == "png" && NumberedName::LooksNumbered(output)) {
        auto sequence = std::make_unique<PngSequence>();
        return sequence->Open(output, error) ? std::move(sequence) : nullptr;
    }
    if (extension == "png" || extension == "jpg" || extension == "jpeg") {
        auto picture = std::make_unique<SinglePicture>();
        return picture->Open(output, extension == "png" ? 0 : jpegQuality, error) ? std::move(picture) : nullptr;
    }
    if (IsVideoExtension(extension)) {
        auto file = std::make_unique<VideoFile>();
        return file->Open(output, extension, width, height, rate, video, sound, error) ? std::move(file) : nullptr;
    }
    *error = "cannot tell what to write for " + output +
             ": name a .png or .jpg, a numbered .png sequence (frames/%04d.png), or a .mp4, .mov, .mkv, .webm or .gif "
             "video";
    return nullptr;
}

}  // namespace fxrender
