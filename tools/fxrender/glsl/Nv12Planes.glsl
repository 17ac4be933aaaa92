// The output frame as a video encoder takes it: 4:2:0 planes in the BT.709 limited range the
// file declares, rows top-down. FX_VERTEX compiles the full-frame triangle; otherwise
// FX_CHROMA selects the half-size (Cb, Cr) plane, else the full-size luma plane.
#ifdef FX_VERTEX

void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

#else

uniform sampler2D source;  // the host's output, premultiplied, rows bottom-up
uniform ivec4 viewport;    // where the plug-in drew; black around it, as over black
uniform int paddedHeight;  // the frame's height rounded up to even: an odd one gains a top row

out vec4 planeValue;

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

#ifdef FX_CHROMA
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy) * 2;
    vec3 rgb = 0.25 * (Pixel(at) + Pixel(at + ivec2(1, 0)) + Pixel(at + ivec2(0, 1)) + Pixel(at + ivec2(1, 1)));
    float luma = dot(kLuma, rgb);
    vec2 chroma = vec2((rgb.b - luma) / 1.8556, (rgb.r - luma) / 1.5748);
    planeValue = vec4((128.0 + 224.0 * chroma) / 255.0, 0.0, 1.0);
}
#else
void main() {
    float luma = dot(kLuma, Pixel(ivec2(gl_FragCoord.xy)));
    planeValue = vec4((16.0 + 219.0 * luma) / 255.0);
}
#endif

#endif
