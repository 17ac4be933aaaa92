// Debris floor shadows, one piece per quad (DebrisPiece.vert with DEBRIS_SHADOW): a soft
// contact shadow under each live piece low over the floor, drawn only in the bottom of the
// picture, the darkest of them kept (blended by MAX) in the shadow accumulator. A shadow may
// fall outside its piece's reach.
flat in vec4 pieceS0;
flat in vec4 pieceS2;
flat in vec4 pieceS3;
layout( location = 1 ) out vec4 shadowOut;

void main()
{
    if( uv.y >= 0.08 )
        discard;
    Piece pc = projected( pieceS0, pieceS2, pieceS3 );
    float hgt = pc.s0.y - 0.03;  // unprojected height above the floor line
    vec2 sp = vec2( uv.x * aspect - pc.cp.x, ( uv.y - 0.03 ) * 5.0 );
    // Only live pieces are drawn: each casts half-dark at most.
    float shadow = exp( -dot( sp, sp ) / max( 2.0 * pc.sz0 * pc.sz0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 ) * 0.5;
    shadowOut = vec4( shadow );
}
