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

// Video has no alpha here: frames are the premultiplied colour, i.e. composited over black.
class VideoFile : public FrameSink {
public:
    bool Open(const std::string& path, const std::string& extension, std::uint32_t width, std::uint32_t height,
              double fps, VideoPreset preset, std::string* error) {
        if (FindProgram("ffmpeg").empty()) {
            *error = "writing the video " + path + " needs ffmpeg, not found on PATH (scripts/install-deps installs it)";
            return false;
        }
        if (!file.Create(path, error))
            return false;
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", fps);
        // GIF takes the plug-in's rows as they are: bottom-up, premultiplied (over black once the
        // alpha byte is ignored); ffmpeg's flip only changes where its rows start. Video takes
        // the NV12 planes converted on the GPU, in even sizes (padded on the right and top).
        planes = extension != "gif";
        const std::string size = planes ? std::to_string(Nv12ReadBack::Padded(width)) + "x" +
                                              std::to_string(Nv12ReadBack::Padded(height))
                                        : std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y",
                                              "-f", "rawvideo", "-pix_fmt", planes ? "nv12" : "rgb0",
                                              "-s", size, "-framerate", rate, "-i", "-"};
        const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                                "-color_trc", "bt709", "-color_range", "tv"};
        const bool fast = preset == VideoPreset::Fast;
        std::vector<std::string> encoding;
        if (extension == "webm") {
            // VP9 keeps odd sizes: the padding goes again.
            if (Nv12ReadBack::Padded(width) != width || Nv12ReadBack::Padded(height) != height)
                encoding = {"-vf", "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:" +
                                       std::to_string(Nv12ReadBack::Padded(height) - height) + ":exact=1"};
            const std::vector<std::string> vp9 = {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline",
                                                  fast ? "realtime" : "good", "-cpu-used", fast ? "8" : "4",
                                                  "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"};
            encoding.insert(encoding.end(), vp9.begin(), vp9.end());
        } else if (extension == "gif") {
            encoding = {"-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer",
                        "-loop", "0", "-f", "gif"};
        } else {
            // 4:2:0 needs even sizes: an odd row or column stays padded. The fastest x264 preset
            // keeps the quality of the same CRF (grain is most of what it codes) in a file
            // about a third larger, at a tenth of the encoding time.
            encoding = {"-c:v", "libx264", "-preset",
                        fast ? "ultrafast" : "medium", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags",
                        "+faststart", "-f", extension == "mkv" ? "matroska" : extension == "mov" ? "mov" : "mp4"};
        }
        arguments.insert(arguments.end(), encoding.begin(), encoding.end());
        if (extension != "gif")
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
        const std::vector<std::uint8_t>& bytes = planes ? frame.nv12 : frame.picture.rgba;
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
    bool planes = false;
};

}  // namespace

std::unique_ptr<FrameSink> OpenFrameSink(const std::string& output, std::uint32_t width, std::uint32_t height,
                                         double fps, VideoPreset preset, std::string* error) {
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
        auto video = std::make_unique<VideoFile>();
        return video->Open(output, extension, width, height, fps, preset, error) ? std::move(video) : nullptr;
    }
    *error = "cannot tell what to write for " + output +
             ": name a .png, a numbered .png sequence (frames/%04d.png), or a .mp4, .mov, .mkv, .webm or .gif "
             "video";
    return nullptr;
}

}  // namespace fxrender
