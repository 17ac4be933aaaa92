// Debris binning: one texel per tile of binTile x binTile output pixels, holding the pieces whose
// reach may cover any pixel of the tile, 24 pieces per channel (piece 24 k + b is bit b of
// channel k, stored as a whole float). The last row holds, per tile column, the pieces whose
// floor shadow may fall in it. Both are conservative: a tile's rectangle is grown by a pixel,
// and a shadow is left out only where it is below 1e-10.
uniform vec2 outSize;  // the output viewport, pixels

void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy );
    bool shadowRow = t.y == ( int( outSize.y ) + binTile - 1 ) / binTile;
    vec2 lo = ( vec2( t * binTile ) - 1.0 ) / outSize;
    vec2 hi = ( vec2( ( t + 1 ) * binTile ) + 1.0 ) / outSize;
    vec2 loP = vec2( lo.x * aspect, lo.y );
    vec2 hiP = vec2( hi.x * aspect, hi.y );
    vec2 centre = 0.5 * ( loP + hiP );
    vec2 halfSize = 0.5 * ( hiP - loP );

    uvec4 words = uvec4( 0u );
    for( int i = 0; i < PIECES; ++i )
    {
        Piece pc = projectPiece( i );
        vec2 away = max( abs( pc.cp - centre ) - halfSize, 0.0 );
        bool hit;
        if( shadowRow )
        {
            hit = castsShadow( pc, texelFetch( s1Tex, ivec2( i, 0 ), 0 ).x ) && away.x <= shadowReach( pc );
        }
        else
            hit = length( away ) <= pc.ext * 1.0001 + 1e-6;
        if( hit )
            words[i / BIN_BITS] |= 1u << uint( i % BIN_BITS );
    }
    fragColor = vec4( words );
}
