#pragma once

#include <cstdint>

#include "tools/fxrender/Image.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// The built-in clip "demo:": a figure in a bowler hat walks along a brick wall, stops, turns
// round and walks back, drawn procedurally at any size and time. The figure is opaque with a
// soft alpha edge and the wall half covered, so a person mask taken from alpha finds the
// figure; walking, stopping and turning give motion, inertia and debris something to do.
// The clip repeats every kDemoPeriod seconds.
constexpr double kDemoPeriod = 5.6;
constexpr double kDemoDefaultSeconds = 4.0;
constexpr std::uint32_t kDemoDefaultWidth = 640;
constexpr std::uint32_t kDemoDefaultHeight = 360;

class DemoClip {
public:
    // Draws the still background once; frames redraw only the box around the figure.
    DemoClip(std::uint32_t width, std::uint32_t height);
    // Straight alpha, rows top-down, like a picture file.
    Image Frame(double seconds) const;
    // The same into *frame, whose storage is reused when it has the clip's size.
    void Frame(double seconds, Image* frame) const;
    // The same frame as a host hands it to a plug-in (ToHostPicture of the above) into
    // *picture, drawn in that form: no straight frame in between.
    void HostFrame(double seconds, hostkit::Picture* picture) const;

private:
    // Calls put(row, column, straight RGBA) for each pixel that differs from the background.
    template <typename Put>
    void DrawFigure(double seconds, Put put) const;

    Image background;
    hostkit::Picture hostBackground;
};

}  // namespace fxrender
