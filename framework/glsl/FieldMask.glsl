#version 410 core
// Mask pass: coverage (r) and premultiplied luma (a) of the frame input at field resolution,
// a 2 x 2 supersample at quarter-texel offsets. g and b are filled by the blur passes.
// FX_MASK_FULL is the full-frame mode compiled alone: coverage is 1 everywhere, and so are both
// blurs of it (each a normalised sum of ones), so this draw writes the finished field and the
// blur passes are left out.
// With FX_FIELD_MOTION the same draw also writes the motion field from the same four taps:
// r the fading trail, g raw motion of this frame, b this frame's luma (the next frame compares
// against it), a 1.
layout( location = 0 ) out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;   // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;
#ifdef FX_FIELD_MOTION
layout( location = 1 ) out vec4 motionOut;
uniform sampler2D prevTex;   // the motion field of the previous frame
uniform float sens;
uniform float decay;
uniform float warm;
#endif

in vec2 uv;

const vec3 LUMA_WEIGHTS = vec3( 0.299, 0.587, 0.114 );

vec4 tapAt( vec2 p )
{
    return fxFinite( texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ) );
}

void addTap( vec4 c, inout float coverage, inout float luma )
{
    vec3 straight = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
    float y = dot( straight, LUMA_WEIGHTS );
#ifdef FX_MASK_FULL
    const int mode = 2;
#else
    int mode = int( maskMode + 0.5 );
#endif
    float m = c.a;
    if( mode == 1 )
        m = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * step( 1e-4, c.a );
    else if( mode == 2 )
        m = 1.0;
    coverage += m;
    luma += y * c.a;
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec4 taps[4] = vec4[4]( tapAt( uv + vec2( -o.x, -o.y ) ), tapAt( uv + vec2( o.x, -o.y ) ),
                            tapAt( uv + vec2( -o.x, o.y ) ), tapAt( uv + vec2( o.x, o.y ) ) );
    float coverage = 0.0;
    float luma = 0.0;
    for( int k = 0; k < 4; ++k )
        addTap( taps[k], coverage, luma );
#ifdef FX_MASK_FULL
    fragColor = vec4( coverage * 0.25, 1.0, 1.0, luma * 0.25 );
#else
    fragColor = vec4( coverage * 0.25, 0.0, 0.0, luma * 0.25 );
#endif

#ifdef FX_FIELD_MOTION
    // Luma of the premultiplied colour, as it comes.
    float current = 0.25 * ( dot( taps[0].rgb, LUMA_WEIGHTS ) + dot( taps[1].rgb, LUMA_WEIGHTS ) +
                             dot( taps[2].rgb, LUMA_WEIGHTS ) + dot( taps[3].rgb, LUMA_WEIGHTS ) );
    vec4 p = fxFinite( texelNear( prevTex, ivec2( 0 ) ) );
    float threshold = mix( 0.14, 0.012, sens );
    float raw = smoothstep( threshold, threshold * 2.5 + 0.02, abs( current - p.b ) ) * warm;
    float neighbours = 0.25 * ( texelNear( prevTex, ivec2( 1, 0 ) ).r + texelNear( prevTex, ivec2( -1, 0 ) ).r +
                                texelNear( prevTex, ivec2( 0, 1 ) ).r + texelNear( prevTex, ivec2( 0, -1 ) ).r );
    // The trail spreads to its neighbours and fades; it never sticks.
    float trail = max( raw, mix( p.r, neighbours, 0.5 ) * decay );
    motionOut = vec4( trail, raw, current, 1.0 );
#endif
}
