#version 410 core
// Mask pass: coverage (r) and premultiplied luma (a) of the frame input at field resolution,
// a 2 x 2 supersample at quarter-texel offsets. g and b are filled by the blur passes.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;   // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

const vec3 LUMA_WEIGHTS = vec3( 0.299, 0.587, 0.114 );

void addTap( vec2 p, inout float coverage, inout float luma )
{
    vec4 c = fxFinite( texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ) );
    vec3 straight = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
    float y = dot( straight, LUMA_WEIGHTS );
    int mode = int( maskMode + 0.5 );
    float m = c.a;
    if( mode == 1 )
        m = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * step( 1e-4, c.a );
    else if( mode == 2 )
        m = 1.0;
    coverage += m;
    luma += y * c.a;
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float coverage = 0.0;
    float luma = 0.0;
    addTap( uv + vec2( -o.x, -o.y ), coverage, luma );
    addTap( uv + vec2(  o.x, -o.y ), coverage, luma );
    addTap( uv + vec2( -o.x,  o.y ), coverage, luma );
    addTap( uv + vec2(  o.x,  o.y ), coverage, luma );
    fragColor = vec4( coverage * 0.25, 0.0, 0.0, luma * 0.25 );
}
