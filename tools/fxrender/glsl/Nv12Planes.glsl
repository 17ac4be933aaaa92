// The output frame as a video encoder takes it: NV12 planes in the BT.709 limited range the
// file declares, rows top-down. One fragment per 2x2 block of pixels: its two luma rows go to
// two targets (read back interleaved) and its (Cb, Cr) pair to a third. FX_VERTEX compiles
// the full-frame triangle.
#ifdef FX_VERTEX

void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

#else

uniform sampler2D source;  // the host's output, premultiplied, rows bottom-up
uniform ivec4 viewport;    // where the plug-in drew; black around it, as over black
uniform int paddedHeight;  // the frame's height rounded up to even: an odd one gains a top row

layout(location = 0) out vec4 upperLuma;  // the block's upper row, left and right
layout(location = 1) out vec4 lowerLuma;
layout(location = 2) out vec4 chroma;     // Cb, Cr

// The picture's pixel at column x, row y from the top (of the padded frame).
vec3 Pixel(ivec2 at) {
    ivec2 texel = ivec2(at.x, paddedHeight - 1 - at.y);
    ivec2 inside = texel - viewport.xy;
    bool shown = all(greaterThanEqual(inside, ivec2(0))) && all(lessThan(inside, viewport.zw));
    // Clamped and scaled rather than branched: a software rasteriser runs both sides anyway.
    vec3 colour = texelFetch(source, clamp(texel, ivec2(0), textureSize(source, 0) - 1), 0).rgb;
    return colour * float(shown);
}

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

void main() {
    ivec2 at = ivec2(gl_FragCoord.xy) * 2;
    vec3 a = Pixel(at), b = Pixel(at + ivec2(1, 0)), c = Pixel(at + ivec2(0, 1)), d = Pixel(at + ivec2(1, 1));
    upperLuma = vec4((16.0 + 219.0 * vec2(dot(kLuma, a), dot(kLuma, b))) / 255.0, 0.0, 1.0);
    lowerLuma = vec4((16.0 + 219.0 * vec2(dot(kLuma, c), dot(kLuma, d))) / 255.0, 0.0, 1.0);
    vec3 rgb = 0.25 * (a + b + c + d);
    float luma = dot(kLuma, rgb);
    chroma = vec4((128.0 + 224.0 * vec2((rgb.b - luma) / 1.8556, (rgb.r - luma) / 1.5748)) / 255.0, 0.0, 1.0);
}

#endif
