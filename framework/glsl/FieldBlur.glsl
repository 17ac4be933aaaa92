#version 410 core
// Separable two-kernel Gaussian of the mask. The horizontal pass blurs r into g (small kernel)
// and b (large kernel); the vertical pass (FX_BLUR_VERTICAL) blurs g and b on, and then smooths
// the finished mask field over time into its second output: large changes are taken at once,
// small ones (mostly keying noise on the subject's edges) are eased in by amin per frame.
// Every tap is on a texel centre, so it is fetched unfiltered, from a buffer copy of the field
// (ffglex::TexelBuffer), and the three positions both kernels use are read once. FX_SMOOTH_ONLY
// is the smoothing alone, of a field the mask pass finished (full coverage, where every blur is 1).
layout( location = 0 ) out vec4 fragColor;
#ifdef FX_SMOOTH_ONLY
uniform sampler2D src;
#else
uniform samplerBuffer src;  // the field this pass blurs, row by row
uniform ivec2 fieldSize;
#endif
#if defined( FX_BLUR_VERTICAL ) || defined( FX_SMOOTH_ONLY )
uniform sampler2D prevTex;   // the mask field of the previous frame
uniform float amin;
uniform float warm;

vec4 smoothed( vec4 field )
{
    vec4 p = fxFinite( texelNear( prevTex, ivec2( 0 ) ) );
    vec4 a = clamp( vec4( amin ) + smoothstep( 0.06, 0.35, abs( field - p ) ), 0.0, 1.0 );
    return warm > 0.5 ? mix( p, field, a ) : field;
}
#endif

#ifdef FX_SMOOTH_ONLY
void main()
{
    fragColor = smoothed( texelNear( src, ivec2( 0 ) ) );
}
#else
#ifdef FX_BLUR_VERTICAL
layout( location = 1 ) out vec4 smoothedOut;
const ivec2 AXIS = ivec2( 0, 1 );
float smallOf( vec4 t ) { return t.g; }
float largeOf( vec4 t ) { return t.b; }
#else
const ivec2 AXIS = ivec2( 1, 0 );
float smallOf( vec4 t ) { return t.r; }
float largeOf( vec4 t ) { return t.r; }
#endif

vec4 tapAt( int offset )
{
    return texelNearIn( src, fieldSize, AXIS * offset );
}

void main()
{
    // Sigma 2 texels, 9 taps; offsets 0 and +-3 are also the large kernel's middle taps.
    vec4 c = tapAt( 0 );
    vec4 left3 = tapAt( -3 );
    vec4 right3 = tapAt( 3 );
    float smallSum = smallOf( c );
    float smallWeight = 1.0;
    for( int i = 1; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 l = i == 3 ? left3 : tapAt( -i );
        vec4 r = i == 3 ? right3 : tapAt( i );
        smallSum += w * ( smallOf( l ) + smallOf( r ) );
        smallWeight += 2.0 * w;
    }

    // 15 taps three texels apart (sigma about 12 texels).
    float largeSum = largeOf( c );
    float largeWeight = 1.0;
    for( int i = 1; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 l = i == 1 ? left3 : tapAt( -3 * i );
        vec4 r = i == 1 ? right3 : tapAt( 3 * i );
        largeSum += w * ( largeOf( l ) + largeOf( r ) );
        largeWeight += 2.0 * w;
    }

    fragColor = vec4( c.r, smallSum / smallWeight, largeSum / largeWeight, c.a );

#ifdef FX_BLUR_VERTICAL
    smoothedOut = smoothed( fragColor );
#endif
}
#endif
