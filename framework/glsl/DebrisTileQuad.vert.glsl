#version 410 core
// The debris drawing's geometry: two triangles per tile of the output (tile = vertex / 6, row x
// columns + column), drawn as one batch of vertices (a band of tile rows: the first vertex is
// where it starts), collapsed to nothing where the tile map marks no piece and no floor shadow,
// so a software rasteriser spends nothing there; the frame alone is drawn there instead
// (DebrisFrame), so every output pixel is written once.
out vec2 uv;
uniform sampler2D tileTex;
uniform vec2 outSize;   // the output viewport, pixels
uniform int binTile;    // tile side, output pixels
uniform vec2 bandClip;  // clip y scaled and offset so the band drawn fills the target: (1, 0) for all of it

const vec2 CORNERS[6] = vec2[6]( vec2( 0.0, 0.0 ), vec2( 1.0, 0.0 ), vec2( 1.0, 1.0 ), vec2( 0.0, 0.0 ),
                                 vec2( 1.0, 1.0 ), vec2( 0.0, 1.0 ) );

void main()
{
    int columns = textureSize( tileTex, 0 ).x;
    int index = gl_VertexID / 6;
    ivec2 tile = ivec2( index % columns, index / columns );
    bool marked = texelFetch( tileTex, tile, 0 ).r > 0.0;
    vec2 lo = vec2( tile * binTile ) / outSize;
    vec2 hi = min( vec2( ( tile + 1 ) * binTile ) / outSize, vec2( 1.0 ) );
    uv = mix( lo, hi, CORNERS[gl_VertexID % 6] );
    vec2 clip = uv * 2.0 - 1.0;
    gl_Position = marked ? vec4( clip.x, clip.y * bandClip.x + bandClip.y, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
