
// ---------------------------------------------------------------- wrapper main
// Rides the picture on the body's inertia, runs the effect's own main (renamed fxMainVyr),
// then applies the framework's after-stages the effect was built with.
#if FX_MOTION_REVEAL
uniform float fxRevealReady;  // 0 when the reveal could not run: everything counts as moving
#endif
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if( Inertia > 0.0 )
    {
        // The physics displacement low-passed over a disc, prepared once per frame at field size.
        vec2 Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
        float dl = length( Dm );
        if( dl > 0.02 ) Dm *= 0.02 / dl;
        // No jitter at rest: displacements below 0.0015 vanish.
        Dm *= smoothstep( 0.0015, 0.005, dl );
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainVyr();
    // The stages can leave premultiplied range (lighting extrapolates saturation, the reveal
    // blends in the input as the host gave it): after any of them the host still gets valid
    // colour. The effect's own output is valid already (every effect ends in safePM), so with
    // no stage at work the guard is left out, in the general program as in a variant.
    bool staged = false;
#if FX_MAKE_3D
    if( Studio_3D > 0.001 )
    {
        fragColor = make3DPM( fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D );
        staged = true;
    }
#endif
#if FX_MOTION_REVEAL
    // Still parts fall back towards the unprocessed input; moving parts keep the effect.
    if( Motion_Mode > 0.5 && Motion > 0.001 && fxRevealReady > 0.5 )
    {
        float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
        fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
        staged = true;
    }
#endif
#if FX_BRAND
    fragColor = brandScreen( fragColor, uv0 );
    staged = true;
#endif
    if( staged )
        fragColor = safePM( fragColor );
    else
        // Code that leaves colour above alpha still hands on valid colour, so a copy of the
        // frame (the debris route's) gives what a draw that clamps gives. One instruction.
        fragColor.rgb = min( fragColor.rgb, vec3( fragColor.a ) );
}
