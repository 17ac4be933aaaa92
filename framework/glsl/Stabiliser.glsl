#version 410 core
// Alpha stabiliser over the whole input texture (premultiplied in and out): big alpha changes
// (a subject entering or leaving) pass at once, small ones (keying flicker) are eased in, and
// an edge pixel that fades out keeps its last colour. The previous frame is the target's size,
// and so is the input unless the picture is scaled (FX_INPUT_SCALED): those are read texel for
// texel, unfiltered.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
#ifdef FX_INPUT_SCALED
    vec4 c = fxFinite( texture( inputTexture, uv ) );
#else
    vec4 c = fxFinite( texelNear( inputTexture, ivec2( 0 ) ) );
#endif
    vec4 p = texelNear( prevTex, ivec2( 0 ) );
    float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
    float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
    vec3 colour = c.a > 0.02 ? c.rgb / c.a : ( p.a > 1e-3 ? p.rgb / p.a : vec3( 0.0 ) );
    fragColor = vec4( colour * alpha, alpha );
}
