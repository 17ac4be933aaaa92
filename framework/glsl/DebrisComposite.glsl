// Debris composite, on the tiles where pieces or floor shadows were drawn (DebrisTileQuad.vert):
// the effect's frame (scaled from the internal size by the filter) between what the pieces
// left in the accumulators (DebrisDraw, DebrisShadow), back to front.
uniform sampler2D fxTex;         // the effect's frame, premultiplied
uniform sampler2D frontTex;      // pieces in front of the body, premultiplied
uniform sampler2D backTex;       // pieces behind it
uniform sampler2D glowFrontTex;  // rgb: glow in front; a: the floor shadow
uniform sampler2D glowBackTex;   // rgb: glow behind
uniform vec2 tileOrigin;         // the viewport's corner, window pixels

float maxOf( vec3 v )
{
    return max( v.r, max( v.g, v.b ) );
}

void main()
{
    vec4 f = texture( fxTex, uv );
    ivec2 p = ivec2( gl_FragCoord.xy - tileOrigin );
    vec4 front = texelFetch( frontTex, p, 0 );
    vec4 back = texelFetch( backTex, p, 0 );
    vec4 glowFront = texelFetch( glowFrontTex, p, 0 );
    vec3 glowF = glowFront.rgb;
    vec3 glowB = texelFetch( glowBackTex, p, 0 ).rgb;
    float floorShadow = glowFront.a;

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
