#pragma once

#include <string>

namespace hostkit {

// The OpenGL objects alive in the current context, found by asking glIs* of every name handed
// out so far. Names are small integers counted from 1 upwards; an implementation need not reuse
// deleted ones (Mesa's llvmpipe does not), so after a few thousand re-created targets the live
// objects sit far above where they started and a fixed limit would miss them.
// A host compares two censuses to see what a plug-in left behind. The bytes are what the live
// textures' levels (from their level parameters: size times the bits of every component, or
// the compressed size) and buffers hold; the difference of two censuses is the GPU memory made
// or freed in between. They take no part in comparing censuses, and are -1 each where OpenGL
// offers no direct state access to read them with.
struct GLObjectCensus {
    int textures = 0;
    int framebuffers = 0;
    int renderbuffers = 0;
    int buffers = 0;
    int vertexArrays = 0;
    int programs = 0;
    int shaders = 0;
    int queries = 0;
    int samplers = 0;
    long long textureBytes = 0;
    long long bufferBytes = 0;

    static GLObjectCensus Take();
    bool operator==(const GLObjectCensus& other) const;
    bool operator!=(const GLObjectCensus& other) const { return !(*this == other); }
    long long Bytes() const { return textureBytes + bufferBytes; }
    // "textures 12, framebuffers 10, ..."
    std::string Describe() const;
};

}  // namespace hostkit
