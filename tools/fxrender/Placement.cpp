#include "tools/fxrender/Placement.h"

#include <algorithm>
#include <cstring>

namespace fxrender {

namespace {

// nint(a * b / c) in integers, at least 1 and at most `limit`.
std::uint32_t Scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint32_t limit) {
    const std::uint64_t value = (2 * a * b + c) / (2 * c);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(value, 1, limit));
}

}  // namespace

bool ParseFitMode(const std::string& text, FitMode* mode) {
    if (text == "fit")
        *mode = FitMode::Fit;
    else if (text == "fill")
        *mode = FitMode::Fill;
    else if (text == "stretch")
        *mode = FitMode::Stretch;
    else
        return false;
    return true;
}

bool Placement::CropsInput(std::uint32_t inputWidth, std::uint32_t inputHeight) const {
    return cropWidth != inputWidth || cropHeight != inputHeight;
}

bool Placement::FillsOutput() const {
    return viewport.width == outputWidth && viewport.height == outputHeight;
}

Placement PlaceInput(FitMode mode, std::uint32_t inputWidth, std::uint32_t inputHeight, std::uint32_t outputWidth,
                     std::uint32_t outputHeight) {
    inputWidth = std::max<std::uint32_t>(inputWidth, 1);
    inputHeight = std::max<std::uint32_t>(inputHeight, 1);
    outputWidth = std::max<std::uint32_t>(outputWidth, 1);
    outputHeight = std::max<std::uint32_t>(outputHeight, 1);
    Placement placement;
    placement.outputWidth = outputWidth;
    placement.outputHeight = outputHeight;
    placement.cropWidth = inputWidth;
    placement.cropHeight = inputHeight;
    placement.viewport = {0, 0, outputWidth, outputHeight};
    // Compared as cross products: no rounding decides which side is wider.
    const bool inputWider = std::uint64_t{inputWidth} * outputHeight > std::uint64_t{outputWidth} * inputHeight;
    const bool inputTaller = std::uint64_t{inputWidth} * outputHeight < std::uint64_t{outputWidth} * inputHeight;
    if (mode == FitMode::Fit && inputWider) {
        placement.viewport.height = Scaled(outputWidth, inputHeight, inputWidth, outputHeight);
        placement.viewport.y = (outputHeight - placement.viewport.height) / 2;
    } else if (mode == FitMode::Fit && inputTaller) {
        placement.viewport.width = Scaled(outputHeight, inputWidth, inputHeight, outputWidth);
        placement.viewport.x = (outputWidth - placement.viewport.width) / 2;
    } else if (mode == FitMode::Fill && inputWider) {
        placement.cropWidth = Scaled(inputHeight, outputWidth, outputHeight, inputWidth);
        placement.cropX = (inputWidth - placement.cropWidth) / 2;
    } else if (mode == FitMode::Fill && inputTaller) {
        placement.cropHeight = Scaled(inputWidth, outputHeight, outputWidth, inputHeight);
        placement.cropY = (inputHeight - placement.cropHeight + 1) / 2;
    }
    return placement;
}

Image CropInput(Image input, const Placement& placement) {
    if (!placement.CropsInput(input.width, input.height))
        return input;
    Image cropped(placement.cropWidth, placement.cropHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(placement.cropWidth) * 4;
    for (std::uint32_t y = 0; y < placement.cropHeight; ++y)
        std::memcpy(&cropped.rgba[y * rowBytes],
                    &input.rgba[((static_cast<std::size_t>(placement.cropY) + y) * input.width + placement.cropX) * 4],
                    rowBytes);
    return cropped;
}

hostkit::Picture PlaceOutput(hostkit::Picture viewportPixels, const Placement& placement) {
    if (placement.FillsOutput())
        return viewportPixels;
    hostkit::Picture frame(placement.outputWidth, placement.outputHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(viewportPixels.width) * 4;
    for (std::uint32_t y = 0; y < viewportPixels.height; ++y)
        std::memcpy(&frame.rgba[((static_cast<std::size_t>(placement.viewport.y) + y) * frame.width +
                                 placement.viewport.x) * 4],
                    &viewportPixels.rgba[y * rowBytes], rowBytes);
    return frame;
}

hostkit::Picture PlaceInputLikeOutput(const hostkit::Picture& input, const Placement& placement) {
    if (placement.FillsOutput() && input.width == placement.outputWidth && input.height == placement.outputHeight)
        return input;
    return PlaceOutput(Downscale(input, placement.viewport.width, placement.viewport.height), placement);
}

}  // namespace fxrender
