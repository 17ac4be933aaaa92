#version 410 core
// Motion reveal: where consecutive stabilised frames differ, as a soft trail that spreads and
// fades. r trail, g raw change, b 0, a 1. Isolated changed texels are ignored. Every texture
// read is the target's size and every tap falls on a texel centre, so all are unfiltered fetches.
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 LUMA_WEIGHTS = vec3( 0.299, 0.587, 0.114 );

// The stabilised frames are 8-bit targets: nothing in them needs making finite.
float rawAt( ivec2 offset )
{
    vec4 c = texelNear( curTex, offset );
    vec4 q = texelNear( prevTex, offset );
    return step( thr, max( abs( dot( c.rgb, LUMA_WEIGHTS ) - dot( q.rgb, LUMA_WEIGHTS ) ), 0.8 * abs( c.a - q.a ) ) );
}

void main()
{
    float changed = 0.0;
    for( int j = -1; j <= 1; ++j )
        for( int i = -1; i <= 1; ++i )
            changed += rawAt( ivec2( i, j ) );
    // Three of nine changed texels start it, five give full strength.
    float raw = smoothstep( 2.5, 5.0, changed ) * warm;
    float trail = 0.5 * texelNear( histTex, ivec2( 0 ) ).r +
                  0.125 * ( texelNear( histTex, ivec2( 2, 0 ) ).r + texelNear( histTex, ivec2( -2, 0 ) ).r +
                            texelNear( histTex, ivec2( 0, 2 ) ).r + texelNear( histTex, ivec2( 0, -2 ) ).r );
    fragColor = vec4( max( raw, trail * decay ), raw, 0.0, 1.0 );
}
