// Debris floor shadows, one piece per quad (DebrisPiece.vert with DEBRIS_SHADOW, which works
// out the piece's terms): a soft contact shadow under each live piece low over the floor,
// drawn only in the bottom of the picture, the darkest of them kept (blended by MAX) in the
// shadow accumulator. A shadow may fall outside its piece's reach.
flat in vec4 shadowPiece;  // x: centre across (P space), y: the spread's 2 sz0^2, z: darkness by height
layout( location = 1 ) out vec4 shadowOut;

void main()
{
    if( uv.y >= 0.08 )
        discard;
    vec2 sp = vec2( uv.x * aspect - shadowPiece.x, ( uv.y - 0.03 ) * 5.0 );
    shadowOut = vec4( exp( -dot( sp, sp ) / shadowPiece.y ) * shadowPiece.z );
}
