#version 410 core
// The physics pre-pass, per field texel: the signal's gradient and its change since the last
// frame. Both are linear in the signal, so the solve's 5 x 5 window can take them from this
// target, linearly filtered, instead of sampling the signal five times per window tap.
in vec2 uv;
out vec4 fragColor;        // xy gradient (per picture unit), z time derivative, w signal
uniform sampler2D fieldTex;   // mask field: g soft mask, a luma
uniform sampler2D physVTex;   // ba previous frame's g and a
uniform vec2 fieldTexel;
uniform float dt;

float signalAt( vec2 p )
{
    vec4 f = texture( fieldTex, p );
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    float s = signalAt( uv );
    vec2 g = vec2( ( signalAt( uv + vec2( e.x, 0.0 ) ) - signalAt( uv - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
                   ( signalAt( uv + vec2( 0.0, e.y ) ) - signalAt( uv - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
    vec4 v = texture( physVTex, uv );
    fragColor = vec4( g, ( s - ( 0.75 * v.b + 0.25 * v.a ) ) / dt, s );
}
