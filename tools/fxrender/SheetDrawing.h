#pragma once

#include <cstdint>
#include <string>

#include "tools/fxrender/Image.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

// Drawing for the sheets fxrender writes: opaque pictures on a dark grey ground, labelled
// with stb_easy_font's small built-in font.

constexpr std::uint8_t kSheetGrey = 28;
// Text lines are this many pixels high per unit of scale.
constexpr std::uint32_t kTextLineHeight = 12;

// An opaque sheet filled with kSheetGrey.
Image BlankSheet(std::uint32_t width, std::uint32_t height);
// A picture (premultiplied, rows bottom-up) reduced to width x height, composited over black.
Image Thumbnail(const hostkit::Picture& picture, std::uint32_t width, std::uint32_t height);
// Copies `from` into `to` with its top-left corner at (left, top); the caller keeps it inside.
void Paste(const Image& from, std::uint32_t left, std::uint32_t top, Image* to);
// Light grey text, `scale` pixels per font unit, clipped to the image.
void DrawText(const std::string& text, std::uint32_t left, std::uint32_t top, int scale, Image* image);
std::uint32_t TextWidth(const std::string& text, int scale);

}  // namespace fxrender
