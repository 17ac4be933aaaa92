#version 410 core
// The physics pre-pass's gradient and time derivative halfway between texels, where every
// other tap of the solve's window lies (1.5 texels apart): the mean of the two (four) texels
// around it, as the linear filter would take it. These targets are one texel wider and taller
// than the field; along a halved axis, texel k holds the point k - 0.5 of the field, and the
// field's edge texels repeat beyond it, as they do for the window's own taps.
layout( location = 0 ) out vec4 acrossOut;   // halfway along x: (k - 0.5, l)
layout( location = 1 ) out vec4 upOut;       // halfway along y: (k, l - 0.5)
layout( location = 2 ) out vec4 diagonalOut; // halfway along both
uniform sampler2D signalTex;   // xy signal gradient, z its time derivative

vec3 signalAt( ivec2 offset )
{
    return texelNear( signalTex, offset ).xyz;
}

void main()
{
    vec3 here = signalAt( ivec2( 0 ) );
    vec3 left = signalAt( ivec2( -1, 0 ) );
    vec3 below = signalAt( ivec2( 0, -1 ) );
    vec3 belowLeft = signalAt( ivec2( -1, -1 ) );
    vec3 across = 0.5 * ( left + here );
    acrossOut = vec4( across, 0.0 );
    upOut = vec4( 0.5 * ( below + here ), 0.0 );
    diagonalOut = vec4( 0.5 * ( 0.5 * ( belowLeft + below ) + across ), 0.0 );
}
