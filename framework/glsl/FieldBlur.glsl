#version 410 core
// Separable two-kernel Gaussian of the mask. The horizontal pass (passIndex 0) blurs r into
// g (small kernel) and b (large kernel); the vertical pass (passIndex 1) blurs g and b on.
// Every tap lies on a texel centre, so it is fetched unfiltered, and the three positions both
// kernels use are read once.
out vec4 fragColor;
uniform sampler2D src;
uniform float passIndex;

ivec2 axis;

vec4 tapAt( int offset )
{
    return texelNear( src, axis * offset );
}

void main()
{
    bool horizontal = passIndex < 0.5;
    axis = horizontal ? ivec2( 1, 0 ) : ivec2( 0, 1 );

    // Sigma 2 texels, 9 taps; offsets 0 and +-3 are also the large kernel's middle taps.
    vec4 c = tapAt( 0 );
    vec4 left3 = tapAt( -3 );
    vec4 right3 = tapAt( 3 );
    float smallSum = horizontal ? c.r : c.g;
    float smallWeight = 1.0;
    for( int i = 1; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 l = i == 3 ? left3 : tapAt( -i );
        vec4 r = i == 3 ? right3 : tapAt( i );
        smallSum += w * ( horizontal ? l.r + r.r : l.g + r.g );
        smallWeight += 2.0 * w;
    }

    // 15 taps three texels apart (sigma about 12 texels).
    float largeSum = horizontal ? c.r : c.b;
    float largeWeight = 1.0;
    for( int i = 1; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 l = i == 1 ? left3 : tapAt( -3 * i );
        vec4 r = i == 1 ? right3 : tapAt( 3 * i );
        largeSum += w * ( horizontal ? l.r + r.r : l.b + r.b );
        largeWeight += 2.0 * w;
    }

    fragColor = vec4( c.r, smallSum / smallWeight, largeSum / largeWeight, c.a );
}
