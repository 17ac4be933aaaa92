#version 410 core
// Motion reveal: where consecutive stabilised frames differ, as a soft trail that spreads and
// fades. r trail, g raw change, b 0, a 1. Isolated changed texels are ignored.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 LUMA_WEIGHTS = vec3( 0.299, 0.587, 0.114 );

float rawAt( vec2 p )
{
    vec4 c = fxFinite( texture( curTex, p ) );
    vec4 q = fxFinite( texture( prevTex, p ) );
    return step( thr, max( abs( dot( c.rgb, LUMA_WEIGHTS ) - dot( q.rgb, LUMA_WEIGHTS ) ), 0.8 * abs( c.a - q.a ) ) );
}

void main()
{
    float changed = 0.0;
    for( int j = -1; j <= 1; ++j )
        for( int i = -1; i <= 1; ++i )
            changed += rawAt( uv + vec2( float( i ), float( j ) ) * texel );
    // Three of nine changed texels start it, five give full strength.
    float raw = smoothstep( 2.5, 5.0, changed ) * warm;
    float trail = 0.5 * texture( histTex, uv ).r +
                  0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r +
                            texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r +
                            texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r +
                            texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
    fragColor = vec4( max( raw, trail * decay ), raw, 0.0, 1.0 );
}
