#version 410 core
// The debris drawing's geometry: one quad per tile of the output (instance = row x columns +
// column), collapsed to nothing where the tile has no piece and no floor shadow to draw, so a
// software rasteriser spends nothing there; the frame alone was drawn under it already.
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
uniform sampler2D tileTex;
uniform vec2 outSize;  // the output viewport, pixels
uniform int binTile;   // tile side, output pixels

void main()
{
    ivec2 tiles = textureSize( tileTex, 0 );
    ivec2 tile = ivec2( gl_InstanceID % tiles.x, gl_InstanceID / tiles.x );
    bool near = texelFetch( tileTex, tile, 0 ) != vec4( 0.0 );
    // Shadows are drawn below uv.y = 0.08 only; the margin of a pixel keeps this conservative.
    bool low = float( tile.y * binTile ) <= 0.08 * outSize.y + 1.0;
    bool shadow = low && texelFetch( tileTex, ivec2( tile.x, tiles.y - 1 ), 0 ) != vec4( 0.0 );
    vec2 lo = vec2( tile * binTile ) / outSize;
    vec2 hi = min( vec2( ( tile + 1 ) * binTile ) / outSize, vec2( 1.0 ) );
    uv = mix( lo, hi, vUV );
    gl_Position = near || shadow ? vec4( uv * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
