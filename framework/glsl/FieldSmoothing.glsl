#version 410 core
// Temporal smoothing of the mask field: large changes are taken at once, small ones (mostly
// keying noise on the subject's edges) are eased in by amin per frame.
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 c = texelNear( curTex, ivec2( 0 ) );
    vec4 p = fxFinite( texelNear( prevTex, ivec2( 0 ) ) );
    vec4 a = clamp( vec4( amin ) + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
    fragColor = warm > 0.5 ? mix( p, c, a ) : c;
}
