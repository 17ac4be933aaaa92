// Debris drawing where no piece is: the effect's frame alone, scaled by the filter, exactly as
// the composite gives it with nothing in front or behind. One quad over the whole output (a
// batch of tiles would cost a software rasteriser far more triangles); the tiles the tile map
// marks are left out, the composite draws them. With DEBRIS_SAME_SIZE the frame is as large as
// the output, and its texel is read without filtering.
uniform sampler2D fxTex;
uniform sampler2D tileTex;
uniform vec2 tileOrigin;  // the viewport's corner, window pixels
uniform int binTile;      // tile side, output pixels

void main()
{
    ivec2 p = ivec2( gl_FragCoord.xy - tileOrigin );
    if( texelFetch( tileTex, p / binTile, 0 ).r > 0.0 )
        discard;
#ifdef DEBRIS_SAME_SIZE
    vec4 f = texelFetch( fxTex, p, 0 );
#else
    vec4 f = texture( fxTex, uv );
#endif
    float a = clamp( f.a, 0.0, 1.0 );
    fragColor = vec4( clamp( f.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
