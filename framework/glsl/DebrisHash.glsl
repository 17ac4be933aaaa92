// An integer hash of the arguments' bits: every argument gets the same quality, however large
// (a seed in the thousands, a clock of an hour), so the statistics of a long show are those of
// its first seconds. Answers [0, 1) in steps of 2^-24.
uint h21Mix( uint x )
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float h21( vec2 p )
{
    uvec2 q = floatBitsToUint( p );
    return float( h21Mix( q.x ^ h21Mix( q.y + 0x9e3779b9u ) ) >> 8 ) * ( 1.0 / 16777216.0 );
}
