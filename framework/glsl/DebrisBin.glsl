// Debris binning (DebrisPiece.vert with DEBRIS_BIN): a tile whose centre a piece's grown quad
// or its shadow's strip covers is marked, and only marked tiles are cleared and composited.
void main()
{
    fragColor = vec4( 1.0 );
}
