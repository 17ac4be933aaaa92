
// The pre-pass: the effect's fxPre at the visible-picture coordinate, kept finite.
void main()
{
    fxUV = i_uv;
    fxUV0 = i_uv;
    fragColor = clamp( fxPre( i_uv / maxUV ), -65000.0, 65000.0 );
}
