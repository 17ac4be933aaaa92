// Debris composite, on the tiles of one band of the output where pieces or floor shadows were
// drawn (DebrisTileQuad.vert): the effect's frame (scaled from the internal size by the filter)
// between what the pieces left in the accumulators for the band (DebrisDraw, DebrisShadow),
// back to front. Only the accumulators
// the material's shape changes are read: its colour with DEBRIS_COVERS, its glow with
// DEBRIS_GLOWS; the others are left as they are and count as nothing. With DEBRIS_SAME_SIZE the
// frame is as large as the output, and its texel is read without filtering.
uniform sampler2D fxTex;         // the effect's frame, premultiplied
uniform sampler2D frontTex;      // pieces in front of the body, premultiplied
uniform sampler2D backTex;       // pieces behind it
uniform sampler2D glowFrontTex;  // rgb: glow in front
uniform sampler2D glowBackTex;   // rgb: glow behind
uniform sampler2D shadowTex;     // r: the floor shadow
uniform vec2 tileOrigin;         // the viewport's corner, window pixels
uniform int bandBottom;          // the band's first output row: the accumulators' row 0

float maxOf( vec3 v )
{
    return max( v.r, max( v.g, v.b ) );
}

void main()
{
    ivec2 p = ivec2( gl_FragCoord.xy - tileOrigin );
    ivec2 inBand = p - ivec2( 0, bandBottom );
#ifdef DEBRIS_SAME_SIZE
    vec4 f = texelFetch( fxTex, p, 0 );
#else
    vec4 f = texture( fxTex, uv );
#endif
#ifdef DEBRIS_COVERS
    vec4 front = texelFetch( frontTex, inBand, 0 );
    vec4 back = texelFetch( backTex, inBand, 0 );
#else
    vec4 front = vec4( 0.0 );
    vec4 back = vec4( 0.0 );
#endif
#ifdef DEBRIS_GLOWS
    vec3 glowF = texelFetch( glowFrontTex, inBand, 0 ).rgb;
    vec3 glowB = texelFetch( glowBackTex, inBand, 0 ).rgb;
#else
    vec3 glowF = vec3( 0.0 );
    vec3 glowB = vec3( 0.0 );
#endif
    float floorShadow = texelFetch( shadowTex, inBand, 0 ).r;

    // Back to front: glow and pieces behind the body, the floor shadow, the effect's frame
    // over them, then the pieces and glow in front.
    vec4 gB = vec4( glowB, clamp( maxOf( glowB ), 0.0, 1.0 ) );
    vec4 gF = vec4( glowF, clamp( maxOf( glowF ), 0.0, 1.0 ) );
    vec4 behind = back + gB * ( 1.0 - back.a );
    behind += vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a );
    vec4 res = f + behind * ( 1.0 - f.a );
    vec4 inFrontAll = front + gF * ( 1.0 - front.a );
    vec4 o = inFrontAll + res * ( 1.0 - inFrontAll.a );
    float a = clamp( o.a, 0.0, 1.0 );
    fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
