// Debris drawing on the tiles where no piece is (DebrisTileQuad.vert): the effect's frame
// alone, scaled by the filter, exactly as the composite gives it with nothing in front or behind.
uniform sampler2D fxTex;

void main()
{
    vec4 f = texture( fxTex, uv );
    float a = clamp( f.a, 0.0, 1.0 );
    fragColor = vec4( clamp( f.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
