#version 410 core
// The physics pre-pass, per field texel: the signal's gradient and its change since the last
// frame. Both are linear in the signal, so the solve's 5 x 5 window can take them from this
// target instead of sampling the signal five times per window tap. Beside it, the soft mask
// and the body velocity, which the solve's neighbour ring samples together.
layout( location = 0 ) out vec4 signalOut;      // xy gradient (per picture unit), z time derivative, w signal
layout( location = 1 ) out vec4 neighbourOut;   // r soft mask, gb body velocity
uniform sampler2D fieldTex;   // mask field: g soft mask, a luma
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D physVTex;   // ba previous frame's g and a
uniform vec2 fieldTexel;
uniform float dt;

float signalAt( ivec2 offset )
{
    vec4 f = texelNear( fieldTex, offset );
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 f = texelNear( fieldTex, ivec2( 0 ) );
    float s = 0.75 * f.g + 0.25 * f.a;
    vec2 g = vec2( ( signalAt( ivec2( 1, 0 ) ) - signalAt( ivec2( -1, 0 ) ) ) / ( 2.0 * e.x ),
                   ( signalAt( ivec2( 0, 1 ) ) - signalAt( ivec2( 0, -1 ) ) ) / ( 2.0 * e.y ) );
    vec4 v = texelNear( physVTex, ivec2( 0 ) );
    signalOut = vec4( g, ( s - ( 0.75 * v.b + 0.25 * v.a ) ) / dt, s );
    neighbourOut = vec4( f.g, texelNear( physTex, ivec2( 0 ) ).rg, 1.0 );
}
