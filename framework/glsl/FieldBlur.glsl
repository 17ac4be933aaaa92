#version 410 core
// Separable two-kernel Gaussian of the mask. The horizontal pass (passIndex 0) blurs r into
// g (small kernel) and b (large kernel); the vertical pass (passIndex 1) blurs g and b on.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;          // one texel along the blur axis
uniform float passIndex;

void main()
{
    vec4 c = texture( src, uv );
    bool horizontal = passIndex < 0.5;

    // Sigma 2 texels, 9 taps.
    float smallSum = 0.0;
    float smallWeight = 0.0;
    for( int i = -4; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 t = texture( src, uv + dir * float( i ) );
        smallSum += w * ( horizontal ? t.r : t.g );
        smallWeight += w;
    }

    // 15 taps three texels apart (sigma about 12 texels); the linear filter fills the gaps.
    float largeSum = 0.0;
    float largeWeight = 0.0;
    for( int i = -7; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 t = texture( src, uv + dir * float( 3 * i ) );
        largeSum += w * ( horizontal ? t.r : t.b );
        largeWeight += w;
    }

    fragColor = vec4( c.r, smallSum / smallWeight, largeSum / largeWeight, c.a );
}
