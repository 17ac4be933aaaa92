#include "tools/fxrender/FrameSink.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tools/fxrender/ChildProcess.h"
#include "tools/fxrender/Image.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/ReadBack.h"

namespace fxrender {

namespace {

// PNG keeps the alpha channel, straight, so viewers show the picture as the plug-in drew it.
class SinglePng : public FrameSink {
public:
    bool Open(const std::string& path, std::string* error) { return file.Create(path, error); }
    bool Write(const OutputFrame& frame, std::string*) override {
        last = frame.picture;
        return true;
    }
    bool Finish(std::string* error) override {
        return SavePng(file.TemporaryPath(), file.FinalPath(), FromHostPicture(last, AlphaOutput::Straight), error);
    }
    bool Commit(std::string* error) override { return file.Commit(error); }

private:
    PendingFile file;
    hostkit::Picture last;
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
        // play on after it: removed, up to the first number missing.
        std::uint64_t stale = files.size();
        while (unlink(name.Format(stale).c_str()) == 0)
            ++stale;
        if (stale > files.size())
            std::fprintf(stderr, "fxrender: removed %s to %s, left from an earlier, longer render\n",
                         name.Format(files.size()).c_str(), name.Format(stale - 1).c_str());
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
              double fps, const VideoEncoding& video, std::string* error) {
        if (FindProgram("ffmpeg").empty()) {
            *error = "writing the video " + path + " needs ffmpeg, not found on PATH (scripts/install-deps installs it)";
            return false;
        }
        if (!file.Create(path, error))
            return false;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", fps);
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
                                              "-s", size, "-framerate", rate, "-i", "-"};
        const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                                "-color_trc", "bt709", "-color_range", "tv"};
        std::vector<std::string> encoding;
        if (gif) {
            encoding = {"-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer",
                        "-loop", "0", "-f", "gif"};
        } else {
            // VP9 keeps odd sizes: the padding goes again. 4:2:0 H.264 and H.265 need even
            // sizes: an odd row or column stays padded.
            std::string crop;
            if (extension == "webm" &&
                (Nv12ReadBack::Padded(width) != width || Nv12ReadBack::Padded(height) != height))
                crop = "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:" +
                       std::to_string(Nv12ReadBack::Padded(height) - height) + ":exact=1";
            encoding = EncoderArguments(video, extension, crop);
            encoding.insert(encoding.end(), bt709.begin(), bt709.end());
        }
        arguments.insert(arguments.end(), encoding.begin(), encoding.end());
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

std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         double fps, const VideoEncoding& video, std::string* error) {
    const std::string extension = LowerExtension(output);
    if (extension == "png" && NumberedName::LooksNumbered(output)) {
        auto sequence = std::make_unique<PngSequence>();
        return sequence->Open(output, error) ? std::move(sequence) : nullptr;
    }
    if (extension == "png") {
        auto png = std::make_unique<SinglePng>();
        return png->Open(output, error) ? std::move(png) : nullptr;
    }
    if (extension == "mp4" || extension == "mov" || extension == "mkv" || extension == "webm" || extension == "gif") {
        auto file = std::make_unique<VideoFile>();
        return file->Open(output, extension, width, height, fps, video, error) ? std::move(file) : nullptr;
    }
    *error = "cannot tell what to write for " + output +
             ": name a .png, a numbered .png sequence (frames/%04d.png), or a .mp4, .mov, .mkv, .webm or .gif "
             "video";
    return nullptr;
}

}  // namespace fxrender
