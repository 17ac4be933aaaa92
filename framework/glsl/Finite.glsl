// Placed after the version line of every framework program. What enters a framework memory is
// made finite there: a float pipeline's NaN or infinity becomes 0, so one bad frame is forgotten
// like any other once the memories have settled, instead of living on and spreading.
vec4 fxFinite( vec4 v )
{
    bvec4 bad = bvec4( uvec4( isnan( v ) ) | uvec4( isinf( v ) ) );
    return mix( v, vec4( 0.0 ), bad );
}
