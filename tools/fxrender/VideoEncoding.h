// How render encodes a video: the codec, its quality and speed, alpha and bit depth, as the
// options ask, checked against the output's format before anything renders, and turned into
// ffmpeg's encoding arguments.
#pragma once

#include <string>
#include <vector>

namespace fxrender {

enum class VideoCodec { ByFormat, H264, H265, Vp9, ProRes };

struct VideoEncoding {
    VideoCodec codec = VideoCodec::ByFormat;  // H.264, VP9 in .webm, ProRes 4444 in .mov with alpha
    std::string quality;                      // --crf: a number, high, medium or low; empty: high
    std::string preset = "fast";              // fast, small, or an x264/x265 preset name
    bool alpha = false;                       // keep the plug-in's alpha (ProRes 4444, VP9)
    int bits = 0;                             // 8 or 10; 0: the codec's own default
};

// Reads --codec, --crf, --preset and --bits values; false with *error naming what is taken.
bool ParseVideoCodec(const std::string& value, VideoCodec* codec, std::string* error);
bool ParseVideoQuality(const std::string& value, std::string* quality, std::string* error);
bool ParseVideoPreset(const std::string& value, std::string* preset, std::string* error);

// The codec a video with this extension is written in.
VideoCodec ChosenCodec(const VideoEncoding& encoding, const std::string& extension);
// False with *error when the choices do not fit OUT's format or one another.
bool CheckVideoEncoding(const VideoEncoding& encoding, const std::string& output, std::string* error);

// What the encoder is fed: the 4:2:0 planes converted on the GPU (opaque video in 4:2:0), or
// RGBA rows top-down, straight with alpha or composited over black without (ProRes, alpha).
bool TakesPlanes(const VideoEncoding& encoding, const std::string& extension);

// ffmpeg's arguments after its input, up to the format (-f): codec, quality, speed, pixel
// format; `planeFilter` (a crop of the padding, or empty) is the video filter for planes.
std::vector<std::string> EncoderArguments(const VideoEncoding& encoding, const std::string& extension,
                                          const std::string& planeFilter);

}  // namespace fxrender
