// Debris atlas: 12 x 8 tiles of 32 x 32, tile (i mod 12, i div 12) for piece i. A piece born
// this frame takes a square patch of the effect's frame, two radii across, centred where it
// was born; every other tile keeps what it holds. Premultiplied, like the frame.
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    const vec2 TILES = vec2( 12.0, 8.0 );
    vec2 tile = floor( uv * TILES );
    int i = int( tile.y ) * 12 + int( tile.x );
    vec4 s2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    if( s2.z < 0.5 )
    {
        fragColor = texelFetch( prevAtlas, ivec2( gl_FragCoord.xy ), 0 );
        return;
    }
    vec2 loc = fract( uv * TILES ) * 2.0 - 1.0;
    vec2 centre = texelFetch( s0Tex, ivec2( i, 0 ), 0 ).xy;
    fragColor = texture( fxTex, centre + loc * s2.x * vec2( 1.0 / aspect, 1.0 ) );
}
