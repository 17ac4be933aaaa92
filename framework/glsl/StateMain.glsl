
// The state pass: the effect's fxState at the visible-picture coordinate, kept finite and
// non-negative.
void main()
{
    fxUV = i_uv;
    fxUV0 = i_uv;
    fragColor = clamp( fxState( i_uv / maxUV ), 0.0, 65000.0 );
}
