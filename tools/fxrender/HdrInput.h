// High dynamic range video input: the plug-in draws standard-range BT.709 pictures, so a clip
// whose transfer is PQ (SMPTE 2084) or HLG (ARIB STD-B67) is tone-mapped to BT.709 by ffmpeg's
// own filters (zimg's zscale and tonemap) as it is decoded; an ffmpeg without zscale decodes it
// as standard range, with a warning.
#pragma once

#include <string>
#include <vector>

namespace fxrender {

struct HdrDecoding {
    std::vector<std::string> filter;  // ffmpeg's "-vf ..." for the decoder; empty: none
    std::string note;                 // one line for standard error; empty for standard range
};

// For the transfer ffprobe reports (color_transfer) of `path`.
HdrDecoding DecodeHdr(const std::string& transfer, const std::string& path);

}  // namespace fxrender
