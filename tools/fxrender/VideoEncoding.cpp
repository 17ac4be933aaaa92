/*
 * Checks the video options against the output's extension and one another, then turns them into
 * ffmpeg encoder arguments. A per-codec record, looked up by codec, supplies the accepted name,
 * the CRF ceiling, the CRF values behind high, medium and low, the presets behind fast and small,
 * and the default bit depth. Both CheckVideoEncoding and EncoderArguments first resolve ByFormat
 * through ChosenCodec. EncoderArguments does not check again: it passes a numeric quality or a
 * named preset through as given, so CheckVideoEncoding is what keeps unfit combinations out.
 */
#include "tools/fxrender/VideoEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tools/fxrender/FileNames.h"

namespace fxrender {

namespace {

// What each codec takes. The quality words and the presets behind fast and small were chosen
// by measuring 5 s of the demo clip at 1080p30 with the film look (README, "Video quality").
struct CodecFacts {
    const char* name;     // as --codec takes it
    const char* shown;    // in messages
    int mostCrf;          // 0 for a codec without CRF
    // CRF values for the words high, medium and low; for example, H.264 high becomes "-crf 18".
    int high, medium, low;
    // x264/x265 preset names behind fast and small. They are empty for VP9 and ProRes, which are
    // only read in the x26x branch of EncoderArguments.
    const char* fastPreset;
    const char* smallPreset;
    int bits;  // its default depth
};

// ByFormat and any other unlisted value fall to the H.264 record. The records are function
// statics, so the returned references stay valid for the program's life.
const CodecFacts& Facts(VideoCodec codec) {
    static const CodecFacts h264{"h264", "H.264", 51, 18, 23, 28, "ultrafast", "medium", 8};
    static const CodecFacts h265{"h265", "H.265", 51, 18, 22, 26, "ultrafast", "medium", 10};
    static const CodecFacts vp9{"vp9", "VP9", 63, 30, 36, 42, "", "", 8};
    static const CodecFacts prores{"prores", "ProRes", 0, 0, 0, 0, "", "", 10};
    switch (codec) {
    case VideoCodec::H265:
        return h265;
    case VideoCodec::Vp9:
        return vp9;
    case VideoCodec::ProRes:
        return prores;
    default:
        return h264;
    }
}

const std::vector<std::string>& X26xPresets() {
    static const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast", "faster",
                                                     "medium",    "slow",      "slower",   "veryslow"};
    return presets;
}

bool IsX26x(VideoCodec codec) { return codec == VideoCodec::H264 || codec == VideoCodec::H265; }

// The codecs each container is written with here.
bool Holds(const std::string& extension, VideoCodec codec) {
    if (extension == "webm")
        return codec == VideoCodec::Vp9;
    if (extension == "mp4")
        return IsX26x(codec);
    if (extension == "mov")
        return IsX26x(codec) || codec == VideoCodec::ProRes;
    return extension == "mkv";
}

// A zero depth means the codec's own default; for example, H.265 with bits 0 gives 10.
int Bits(const VideoEncoding& encoding, VideoCodec codec) {
    return encoding.bits ? encoding.bits : Facts(codec).bits;
}

}  // namespace

bool ParseVideoCodec(const std::string& value, VideoCodec* codec, std::string* error) {
    // ByFormat is not among the candidates, so no name selects it; it is only reached by leaving
    // --codec out.
    for (const VideoCodec candidate : {VideoCodec::H264, VideoCodec::H265, VideoCodec::Vp9, VideoCodec::ProRes})
        if (value == Facts(candidate).name) {
            *codec = candidate;
            return true;
        }
    *error = "--codec needs h264, h265, vp9 or prores, not \"" + value + "\"";
    return false;
}

bool ParseVideoQuality(const std::string& value, std::string* quality, std::string* error) {
    const bool word = value == "high" || value == "medium" || value == "low";
    // Only one or two digits pass, so "100" fails here. The codec's own ceiling is checked later:
    // "60" fits VP9's 63 but not H.264's 51.
    const bool number = !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
    if (!word && !number) {
        *error = "--crf needs a number (0 to 51 for H.264 and H.265, 0 to 63 for VP9) or high, medium or low, not \"" +
                 value + "\"";
        return false;
    }
    *quality = value;
    return true;
}

bool ParseVideoPreset(const std::string& value, std::string* preset, std::string* error) {
    const auto& names = X26xPresets();
    // fast and small are taken for every codec, and an x26x name is taken whatever the codec;
    // CheckVideoEncoding rejects x26x names for VP9 and ProRes.
    if (value != "fast" && value != "small" && std::find(names.begin(), names.end(), value) == names.end()) {
        *error = "--preset needs fast or small (or, for H.264 and H.265, one of x264's: ultrafast, superfast, "
                 "veryfast, faster, medium, slow, slower, veryslow), not \"" + value + "\"";
        return false;
    }
    *preset = value;
    return true;
}

VideoCodec ChosenCodec(const VideoEncoding& encoding, const std::string& extension) {
    if (encoding.codec != VideoCodec::ByFormat)
        return encoding.codec;
    if (extension == "webm")
        return VideoCodec::Vp9;
    // Apart from .webm, only .mov with alpha picks ProRes. Alpha in .mkv or .mp4 picks H.264,
    // which the alpha checks then refuse.
    return encoding.alpha && extension == "mov" ? VideoCodec::ProRes : VideoCodec::H264;
}

bool CheckVideoEncoding(const VideoEncoding& encoding, const std::string& output, std::string* error) {
    const std::string extension = LowerExtension(output);
    const bool video = extension == "mp4" || extension == "mov" || extension == "mkv" || extension == "webm";
    // The preset is not counted here, so a preset alone never fails a non-video output.
    const bool chosen = encoding.codec != VideoCodec::ByFormat || !encoding.quality.empty() ||
                        encoding.alpha || encoding.bits;
    if (!video) {
        if (chosen)
            *error = "--codec, --crf, --alpha and --bits are for .mp4, .mov, .mkv and .webm video, not " + output;
        // For a non-video output, this passes only when no video option was set; *error is written
        // only on failure.
        return !chosen;
    }
    const VideoCodec codec = ChosenCodec(encoding, extension);
    const CodecFacts& facts = Facts(codec);
    // The container check runs before the alpha checks, so H.264 with alpha in .webm reports the
    // container, not the alpha.
    if (!Holds(extension, codec)) {
        *error = std::string(facts.shown) + " is not written in ." + extension +
                 " here: .mp4 takes h264 or h265, .mov also prores, .webm vp9, .mkv all four";
        return false;
    }
    if (encoding.alpha && extension != "mov" && extension != "webm") {
        *error = "--alpha needs a .mov (ProRes 4444) or a .webm (VP9 with alpha), not " + output;
        return false;
    }
    if (encoding.alpha && IsX26x(codec)) {
        *error = std::string("--alpha: ") + facts.shown + " has no alpha; write ProRes 4444 (.mov) or VP9 (.webm)";
        return false;
    }
    if (!encoding.quality.empty() && facts.mostCrf == 0) {
        *error = "--crf does not apply to ProRes, whose profile sets its quality";
        return false;
    }
    // A leading digit marks a number rather than a word. Words need no range check because they
    // map to the record's own values.
    if (!encoding.quality.empty() && std::isdigit(static_cast<unsigned char>(encoding.quality[0])) &&
        std::atoi(encoding.quality.c_str()) > facts.mostCrf) {
        *error = "--crf " + encoding.quality + " is outside " + facts.shown + "'s 0 to " +
                 std::to_string(facts.mostCrf);
        return false;
    }
    // The default preset "fast" passes for every codec; only a named x264 preset is refused for
    // VP9 and ProRes.
    if (encoding.preset != "fast" && encoding.preset != "small" && !IsX26x(codec)) {
        *error = "--preset " + encoding.preset + " is x264's; " + facts.shown + " takes fast or small";
        return false;
    }
    if (encoding.bits == 8 && codec == VideoCodec::ProRes) {
        *error = "--bits 8: ProRes is 10-bit";
        return false;
    }
    // VP9 with alpha is always written as yuva420p (8-bit, see EncoderArguments), so a 10-bit
    // request cannot be met.
    if (encoding.bits == 10 && codec == VideoCodec::Vp9 && encoding.alpha) {
        *error = "--bits 10: VP9 keeps alpha in 8 bits only";
        return false;
    }
    return true;
}

bool TakesPlanes(const VideoEncoding& encoding, const std::string& extension) {
    // Alpha and ProRes are fed RGBA and converted by ffmpeg's scale filter; everything else takes
    // GPU-converted planes.
    return !encoding.alpha && ChosenCodec(encoding, extension) != VideoCodec::ProRes;
}

std::vector<std::string> EncoderArguments(const VideoEncoding& encoding, const std::string& extension,
                                          const std::string& planeFilter) {
    const VideoCodec codec = ChosenCodec(encoding, extension);
    const CodecFacts& facts = Facts(codec);
    const bool tenBits = Bits(encoding, codec) == 10;
    // The order matters: VP9 with alpha comes first, then ProRes (4444 with alpha, 422 10-bit
    // without), then bit depth. For example, H.265 at its default 10 bits gives yuv420p10le, while
    // H.264 gives yuv420p.
    const char* pixelFormat = encoding.alpha && codec == VideoCodec::Vp9 ? "yuva420p"
                              : codec == VideoCodec::ProRes            ? encoding.alpha ? "yuva444p10le" : "yuv422p10le"
                              : tenBits                                ? "yuv420p10le"
                                                                       : "yuv420p";
    std::vector<std::string> arguments;
    // In the planes case the caller's planeFilter is the only filter, and an empty one adds no -vf
    // at all.
    if (!TakesPlanes(encoding, extension))
        // Straight RGBA in, converted with the matrix the file declares, and the frames told
        // so (some encoders write the frames' colour description, not the options').
        arguments = {"-vf", std::string("scale=out_color_matrix=bt709:out_range=tv,format=") + pixelFormat +
                                ",setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv"};
    else if (!planeFilter.empty())
        arguments = {"-vf", planeFilter};
    // Grain is most of what is coded: below high it is smoothed away, so high is the default.
    const std::string crf = encoding.quality.empty() || encoding.quality == "high" ? std::to_string(facts.high)
                            : encoding.quality == "medium"                        ? std::to_string(facts.medium)
                            : encoding.quality == "low"                           ? std::to_string(facts.low)
                                                                                  : encoding.quality;
    const bool fast = encoding.preset == "fast";
    std::vector<std::string> codecArguments;
    switch (codec) {
    case VideoCodec::Vp9:
        // -b:v 0 together with -crf puts libvpx-vp9 in constant-quality mode. fast trades quality
        // for speed with the realtime deadline and cpu-used 8; small uses good with 4.
        codecArguments = {"-c:v", "libvpx-vp9", "-crf", crf, "-b:v", "0", "-deadline", fast ? "realtime" : "good",
                          "-cpu-used", fast ? "8" : "4", "-row-mt", "1"};
        // Profile 2 is VP9's profile for more than 8 bits. It is only added without alpha, since
        // alpha keeps the 8-bit yuva420p.
        if (tenBits && !encoding.alpha)
            codecArguments.insert(codecArguments.end(), {"-profile:v", "2"});
        break;
    case VideoCodec::ProRes:
        // 4444 carries alpha (16 bits of it); 422 HQ without.
        codecArguments = {"-c:v", "prores_ks", "-profile:v", encoding.alpha ? "4444" : "hq"};
        if (encoding.alpha)
            codecArguments.insert(codecArguments.end(), {"-alpha_bits", "16"});
        break;
    default: {
        // fast and small map to the codec's presets; any other value is an x26x preset name passed
        // straight through.
        const std::string preset = fast ? facts.fastPreset : encoding.preset == "small" ? facts.smallPreset
                                                                                        : encoding.preset;
        codecArguments = {"-c:v", codec == VideoCodec::H265 ? "libx265" : "libx264", "-preset", preset, "-crf", crf};
        if (codec == VideoCodec::H265)
            // hvc1 is the tag players of MP4 and MOV look for; x265 logs only its errors.
            codecArguments.insert(codecArguments.end(), {"-tag:v", "hvc1", "-x265-params", "log-level=error"});
    }
    }
    // The pixel format follows the codec options for every codec, matching the format the RGBA
    // filter converts to.
    codecArguments.insert(codecArguments.end(), {"-pix_fmt", pixelFormat});
    arguments.insert(arguments.end(), codecArguments.begin(), codecArguments.end());
    if (extension == "mp4" || extension == "mov")
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    // ffmpeg names the Matroska muxer "matroska"; the other three extensions are already ffmpeg
    // muxer names.
    const std::string format = extension == "mkv" ? "matroska" : extension;
    arguments.insert(arguments.end(), {"-f", format});
    return arguments;
}

}  // namespace fxrender
