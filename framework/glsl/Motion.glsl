#version 410 core
// Motion field: r the fading trail, g raw motion of this frame, b this frame's luma (the next
// frame compares against it), a 1.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

const vec3 LUMA_WEIGHTS = vec3( 0.299, 0.587, 0.114 );

// Luma of the premultiplied colour, as it comes.
float lumaAt( vec2 p )
{
    return dot( fxFinite( texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ) ).rgb, LUMA_WEIGHTS );
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float current = 0.25 * ( lumaAt( uv + vec2( -o.x, -o.y ) ) + lumaAt( uv + vec2( o.x, -o.y ) ) +
                             lumaAt( uv + vec2( -o.x, o.y ) ) + lumaAt( uv + vec2( o.x, o.y ) ) );
    vec4 p = fxFinite( texelNear( prevTex, ivec2( 0 ) ) );
    float threshold = mix( 0.14, 0.012, sens );
    float raw = smoothstep( threshold, threshold * 2.5 + 0.02, abs( current - p.b ) ) * warm;
    float neighbours = 0.25 * ( texelNear( prevTex, ivec2( 1, 0 ) ).r + texelNear( prevTex, ivec2( -1, 0 ) ).r +
                                texelNear( prevTex, ivec2( 0, 1 ) ).r + texelNear( prevTex, ivec2( 0, -1 ) ).r );
    // The trail spreads to its neighbours and fades; it never sticks.
    float trail = max( raw, mix( p.r, neighbours, 0.5 ) * decay );
    fragColor = vec4( trail, raw, current, 1.0 );
}
