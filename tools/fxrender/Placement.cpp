/*
 * Works out how an input frame maps onto an output frame, then moves RGBA pixels, four bytes each,
 * to match. For a fit mode, PlaceInput picks either a centred viewport inside the output (Fit,
 * letterboxing) or a centred crop of the input (Fill), and leaves both full for Stretch or for
 * equal shapes. CropInput applies the crop to the input, PlaceOutput puts a viewport-sized picture
 * into a full output frame, and PlaceInputLikeOutput scales the input into that same viewport.
 */
#include "tools/fxrender/Placement.h"

#include <algorithm>
#include <cstring>

namespace fxrender {

namespace {

// nint(a * b / c) in integers, at least 1 and at most `limit`.
std::uint32_t Scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint32_t limit) {
    // Adding c before dividing by 2c rounds halves up: a=1, b=5, c=2 gives 12 / 4 = 3 for the
    // exact 2.5.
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

// True when Fill has cut columns or rows from the input.
bool Placement::CropsInput(std::uint32_t inputWidth, std::uint32_t inputHeight) const {
    return cropWidth != inputWidth || cropHeight != inputHeight;
}

// False only when Fit has letterboxed the picture.
bool Placement::FillsOutput() const {
    return viewport.width == outputWidth && viewport.height == outputHeight;
}

// Stretches the stored size along the longer side of the pixel aspect and never shrinks it: 720 x
// 480 with aspect 2:1 shows as 1440 x 480. A zero in the aspect leaves the stored size as is.
void DisplaySize(std::uint32_t storedWidth, std::uint32_t storedHeight, PixelAspect aspect, std::uint32_t* width,
                 std::uint32_t* height) {
    constexpr std::uint32_t kLargest = 16384;
    *width = storedWidth;
    *height = storedHeight;
    if (aspect.width == 0 || aspect.height == 0)
        return;
    if (aspect.width > aspect.height)
        *width = Scaled(storedWidth, aspect.width, aspect.height, kLargest);
    else if (aspect.height > aspect.width)
        *height = Scaled(storedHeight, aspect.height, aspect.width, kLargest);
}

Placement PlaceInput(FitMode mode, std::uint32_t inputWidth, std::uint32_t inputHeight, PixelAspect aspect,
                     std::uint32_t outputWidth, std::uint32_t outputHeight) {
    // Zero sizes become 1 so that no division below is by zero. A zero aspect term falls back to
    // the default PixelAspect.
    inputWidth = std::max<std::uint32_t>(inputWidth, 1);
    inputHeight = std::max<std::uint32_t>(inputHeight, 1);
    outputWidth = std::max<std::uint32_t>(outputWidth, 1);
    outputHeight = std::max<std::uint32_t>(outputHeight, 1);
    if (aspect.width == 0 || aspect.height == 0)
        aspect = PixelAspect{};
    Placement placement;
    placement.outputWidth = outputWidth;
    placement.outputHeight = outputHeight;
    placement.cropWidth = inputWidth;
    placement.cropHeight = inputHeight;
    placement.viewport = {0, 0, outputWidth, outputHeight};
    // The input as shown, in units of a pixel's aspect: one stored column is aspect.width
    // wide, one stored row aspect.height tall.
    const std::uint64_t shownWidth = std::uint64_t{inputWidth} * aspect.width;
    const std::uint64_t shownHeight = std::uint64_t{inputHeight} * aspect.height;
    // Compared as cross products: no rounding decides which side is wider.
    const bool inputWider = shownWidth * outputHeight > std::uint64_t{outputWidth} * shownHeight;
    const bool inputTaller = shownWidth * outputHeight < std::uint64_t{outputWidth} * shownHeight;
    if (mode == FitMode::Fit && inputWider) {
        // Fit, wider input: full width, with height 640 x 1080 / 1920 = 360 and y = 140 for the
        // example above.
        placement.viewport.height = Scaled(outputWidth, shownHeight, shownWidth, outputHeight);
        placement.viewport.y = (outputHeight - placement.viewport.height) / 2;
    } else if (mode == FitMode::Fit && inputTaller) {
        placement.viewport.width = Scaled(outputHeight, shownWidth, shownHeight, outputWidth);
        placement.viewport.x = (outputWidth - placement.viewport.width) / 2;
    } else if (mode == FitMode::Fill && inputWider) {
        // Fill, wider input: keeps the columns whose shown shape matches the output. In the
        // example that is 1080 x 640 / 640 = 1080 columns, starting at cropX 420.
        placement.cropWidth = Scaled(shownHeight, outputWidth, std::uint64_t{outputHeight} * aspect.width, inputWidth);
        placement.cropX = (inputWidth - placement.cropWidth) / 2;
    } else if (mode == FitMode::Fill && inputTaller) {
        placement.cropHeight = Scaled(shownWidth, outputHeight, std::uint64_t{outputWidth} * aspect.height, inputHeight);
        // The +1 puts the odd row of an odd leftover among the rows before cropY: a leftover of 5
        // gives cropY 3.
        placement.cropY = (inputHeight - placement.cropHeight + 1) / 2;
    }
    return placement;
}

// Copies cropWidth x 4 bytes from each row cropY + y, starting at column cropX. The input is
// returned unchanged when the crop is the whole input.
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

// viewportPixels is expected to be the viewport's size. Each of its rows lands on output row
// viewport.y + y, starting viewport.x pixels in.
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

// Returns the input untouched only when it already has the output size and the viewport fills that
// output. Otherwise Downscale brings it to the viewport size and PlaceOutput frames it.
hostkit::Picture PlaceInputLikeOutput(const hostkit::Picture& input, const Placement& placement) {
    if (placement.FillsOutput() && input.width == placement.outputWidth && input.height == placement.outputHeight)
        return input;
    return PlaceOutput(Downscale(input, placement.viewport.width, placement.viewport.height), placement);
}

}  // namespace fxrender
