#version 410 core
// The displacement low-passed over a disc 0.04 picture heights in radius (circular on screen),
// once per frame at field resolution; the main pass reads it at every output size.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;   // host viewport height / width

void main()
{
    vec2 sum = vec2( 0.0 );
    float total = 0.0;
    for( int k = 0; k < 9; ++k )
    {
        float a = 2.39996 * float( k );
        float r = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
        vec2 o = vec2( cos( a ) * r * aspYX, sin( a ) * r );
        float w = k == 0 ? 2.0 : 1.0;
        sum += texture( physTex, clamp( uv + o, 0.0, 1.0 ) ).ba * w;
        total += w;
    }
    fragColor = vec4( sum / total, 0.0, 1.0 );
}
