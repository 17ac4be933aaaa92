// Placed after the version line of every framework program, with fxFinite. A texel of a
// texture the size of the target being drawn, at a whole-texel offset from the fragment's own
// texel; past the border the edge texel repeats, as clamp to edge samples it. A tap on a texel
// centre needs no filtering, and an unfiltered fetch costs a fraction of a filtered one.
vec4 texelNear( sampler2D tex, ivec2 offset )
{
    return texelFetch( tex, clamp( ivec2( gl_FragCoord.xy ) + offset, ivec2( 0 ), textureSize( tex, 0 ) - ivec2( 1 ) ), 0 );
}
