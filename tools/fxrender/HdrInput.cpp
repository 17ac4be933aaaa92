#include "tools/fxrender/HdrInput.h"

#include "tools/fxrender/ChildProcess.h"

namespace fxrender {

namespace {

bool HasZscale() {
    ChildProcess list;
    if (!list.Start({"ffmpeg", "-nostdin", "-hide_banner", "-filters"}, ChildProcess::Direction::FromChild))
        return false;
    const std::string filters = list.ReadAll();
    list.Finish();
    return filters.find(" zscale ") != std::string::npos && filters.find(" tonemap ") != std::string::npos;
}

}  // namespace

HdrDecoding DecodeHdr(const std::string& transfer, const std::string& path) {
    HdrDecoding decoding;
    const char* name = transfer == "smpte2084" ? "PQ" : transfer == "arib-std-b67" ? "HLG" : nullptr;
    if (!name)
        return decoding;
    if (!HasZscale()) {
        decoding.note = "fxrender: warning: " + path + " is HDR (" + name +
                        "); this ffmpeg has no zscale filter (zimg) to tone-map it, so it is rendered as standard "
                        "range: brights clip and colours are off";
        return decoding;
    }
    // Light made linear with 100 nits as standard white, into BT.709 primaries, highlights
    // rolled off by the Hable curve up to the peak the clip declares (1000 nits when it declares
    // none), without desaturation, then BT.709's display gamma, full range.
    decoding.filter = {"-vf",
                       "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                       "zscale=t=bt709:m=bt709:r=full,format=gbrp"};
    decoding.note = "fxrender: " + path + " is HDR (" + name + "): tone-mapped to BT.709 standard range";
    return decoding;
}

}  // namespace fxrender
