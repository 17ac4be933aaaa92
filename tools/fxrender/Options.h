#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/Placement.h"

namespace fxrender {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct InfoOptions {
    std::string plugin;  // empty: VyriKavlet.so next to the command
};

struct RenderOptions {
    std::string input = "demo:";
    std::string output;
    std::string plugin;
    std::string sheet;
    std::vector<std::string> settings;
    FrameSize size;         // 0 x 0: the input's size
    FitMode fit = FitMode::Fit;
    double fps = 0.0;       // 0: the input's own rate, else 24
    std::uint64_t frames = 0;
    double duration = 0.0;  // frames and duration 0: the input's length
    double start = 0.0;
    double bpm = 0.0;  // 0: no beat information sent
    bool printParameters = false;
};

struct BenchOptions {
    std::vector<FrameSize> sizes;
    std::uint64_t frames = 30;
    std::uint64_t warmUp = 5;
    std::vector<std::string> settings;
    std::string plugin;
    std::string baseline;
    bool json = false;
};

enum class Parsed { Run, Help, Error };

// Each parser reads the arguments after the command word; on Error, *error says why.
Parsed ParseInfoOptions(const std::vector<std::string>& arguments, InfoOptions* options, std::string* error);
Parsed ParseRenderOptions(const std::vector<std::string>& arguments, RenderOptions* options, std::string* error);
Parsed ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error);

extern const char* const kUsage;

}  // namespace fxrender
