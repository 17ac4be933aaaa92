// Placed after the version line of every framework program, with fxFinite. A texel of a
// texture the size of the target being drawn, at a whole-texel offset from the fragment's own
// texel; past the border the edge texel repeats, as clamp to edge samples it. A tap on a texel
// centre needs no filtering, and an unfiltered fetch costs a fraction of a filtered one.
vec4 texelNear( sampler2D tex, ivec2 offset )
{
    return texelFetch( tex, clamp( ivec2( gl_FragCoord.xy ) + offset, ivec2( 0 ), textureSize( tex, 0 ) - ivec2( 1 ) ), 0 );
}

// The same texel of a target copied into a buffer (ffglex::TexelBuffer, `size` texels, row by
// row): a fetch from a buffer costs a software rasteriser far less than one from a 2D texture.
vec4 texelNearIn( samplerBuffer texels, ivec2 size, ivec2 offset )
{
    ivec2 texel = clamp( ivec2( gl_FragCoord.xy ) + offset, ivec2( 0 ), size - ivec2( 1 ) );
    return texelFetch( texels, texel.y * size.x + texel.x );
}
