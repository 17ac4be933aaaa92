#pragma once

#include <cstdint>
#include <string>

#include "host/FFGLTypes.h"
#include "tools/fxrender/Image.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// How an input whose shape differs from the output's is laid into it.
enum class FitMode {
    Fit,      // the whole input, centred, transparent bars beside or above it
    Fill,     // the output covered, the input cropped centred
    Stretch,  // the input stretched to the output's shape
};

// "fit", "fill" or "stretch"; false for anything else.
bool ParseFitMode(const std::string& text, FitMode* mode);

// Where the input goes, as a host lays a clip into its frame: the plug-in gets the input's
// own pixels (cropped for Fill, never resampled) as its texture and draws into the viewport
// of an output-sized framebuffer; what lies outside the viewport stays transparent.
struct Placement {
    // The part of the input handed over; rows counted from the top, as in a picture file.
    std::uint32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    // Where the plug-in draws; from the bottom-left corner, as OpenGL counts.
    FFGLViewportStruct viewport{0, 0, 0, 0};
    std::uint32_t outputWidth = 0, outputHeight = 0;

    bool CropsInput(std::uint32_t inputWidth, std::uint32_t inputHeight) const;
    bool FillsOutput() const;
};

// The shape of one stored pixel as players show it, width : height. Anamorphic video stores
// wide (or narrow) pixels; pictures have square ones.
struct PixelAspect {
    std::uint32_t width = 1;
    std::uint32_t height = 1;

    bool IsSquare() const { return width == height; }
};

// The size players show stored pixels at: a wide pixel widens the picture, a narrow one makes
// it taller, so no stored pixel is lost; at most 16384 either way.
void DisplaySize(std::uint32_t storedWidth, std::uint32_t storedHeight, PixelAspect aspect, std::uint32_t* width,
                 std::uint32_t* height);

// All sizes at least 1; bars and crops are centred, an odd pixel going to the top and right.
// Fit and fill keep the input's shape as shown (its pixels' aspect taken into account); crops
// are in stored pixels, which the plug-in's viewport then shows at their aspect.
Placement PlaceInput(FitMode mode, std::uint32_t inputWidth, std::uint32_t inputHeight, PixelAspect aspect,
                     std::uint32_t outputWidth, std::uint32_t outputHeight);

// The part of the input the placement hands to the plug-in.
Image CropInput(Image input, const Placement& placement);
// The output frame: the plug-in's viewport pixels (premultiplied, rows bottom-up) in their
// place on a transparent frame of the output size.
hostkit::Picture PlaceOutput(hostkit::Picture viewportPixels, const Placement& placement);
// The handed-over input (premultiplied, rows bottom-up) scaled into the viewport and placed as
// the output is, so sheets show input and output in the same frame.
hostkit::Picture PlaceInputLikeOutput(const hostkit::Picture& input, const Placement& placement);

}  // namespace fxrender
