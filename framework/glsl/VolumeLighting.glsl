
// ---------------------------------------------------------------- volume lighting
// A keyed performer lit as a rounded body: the blurred mask field is an inflated height field,
// the luma channel adds fine relief, and the normal of that surface is lit.

// A main program built for frames whose lighting is off leaves it out (FX_VOLUME_3D 0); the
// other programs keep it.
#ifndef FX_VOLUME_3D
#define FX_VOLUME_3D 1
#endif

// Body height of a mask-field sample: mostly the wide blur, widened by the soft one.
float volHeight( vec4 F ) { return 0.65 * F.b + 0.35 * F.g; }

// The mask field at uv and the slopes of the surface around it, two texels each way: of the
// body height, of the mask, and of the luma relief (only on the body).
struct VolSlopes
{
    vec4 F;
    vec2 body;
    vec2 mask;
    vec2 luma;
};

VolSlopes volSlopes( vec2 uv )
{
    vec2 e = fieldTexel * 2.0;
    vec4 F = field( uv );
    vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
    vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
    vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
    vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
    return VolSlopes( F,
                      vec2( volHeight( Fx1 ) - volHeight( Fx0 ), volHeight( Fy1 ) - volHeight( Fy0 ) ),
                      vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r ),
                      F.r < 0.2 ? vec2( 0.0 ) : vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) );
}

// Restrained relighting of straight colour col by amount amt. A flat surface (full-frame or
// unkeyed input) comes out with its colour unchanged: the diffuse term is normalised by its
// flat value and the flat specular is subtracted.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
    if( !( amt > 0.001 ) ) return col;
#if !FX_VOLUME_3D
    return col;
#else
    VolSlopes s = volSlopes( uv );
    vec4 F = s.F;
    vec3 N = normalize( vec3( -( 7.0 * s.body + 1.2 * s.mask + 1.8 * s.luma ), 1.0 ) );

    vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
    vec3 Hv = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
    float flatD = 0.3 + Ld.z;
    float flatS = pow( Hv.z, 40.0 );
    float dif = ( 0.3 + clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
    float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
    float spc = max( pow( clamp( dot( N, Hv ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
    // Occlusion in the creases; none deep inside the body.
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep( 0.0, 0.6, F.b );

    vec3 lit = col * dif * ao + ( col * 0.6 + 0.4 ) * rim * 0.7 + spc * 0.55;
    return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + 0.5 * F.g ) );
#endif
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
    return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

// A glossy tube along the level line cb of the wide mask blur, premultiplied; transparent off it.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
    if( !( width > 0.001 ) ) return vec4( 0.0 );
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;
    vec2 pp = uv * vec2( ASPECT(), 1.0 );
    float nz = ( fbm2( pp * 7.0 + vec2( 0.0, time * 0.1 ) ) - 0.5 ) * lumpy * 1.2;
    float b = field( uv ).b;
    float w = 1.0 - abs( b - cb ) / hw + nz;
    if( w <= 0.0 ) return vec4( 0.0 );

    vec2 e = fieldTexel * 1.5;
    float wx = abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb );
    float wy = abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb );
    float prof = sqrt( clamp( w, 0.0, 1.0 ) );
    vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + vec2( nz ) * 0.6, 1.0 ) );

    vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
    float df = max( dot( N, Ld ), 0.0 );
    float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
    float fr = pow( 1.0 - N.z, 2.0 );
    vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + c1 * fr * 0.35;
    float al = smoothstep( 0.0, 0.15, w );
    return vec4( col * al, al );
}

// The studio treatment of the effect's premultiplied output fx: three lights whose key light
// swings with the body's motion, clear coat, tone mapping, a tube of the effect's own colour
// along the silhouette and a drop shadow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
    VolSlopes s = volSlopes( uv );
    vec4 F = s.F;
    vec3 N = normalize( vec3( -( 7.5 * s.body + 2.2 * s.luma ) * relief, 1.0 ) );

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
    float cm = max( c.r, max( c.g, c.b ) );
    vec3 hueC = cm > 1e-3 ? c / cm : vec3( 1.0 );

    vec2 bv = bodyVel( uv ) * 1.6;
    vec3 V = vec3( 0.0, 0.0, 1.0 );
    vec3 Lk = normalize( vec3( -0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62 ) );
    vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
    vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );

    float dk = max( dot( N, Lk ), 0.0 );
    float df = max( dot( N, Lf ), 0.0 );
    float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
    float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
    vec3 Hk = normalize( Lk + V );
    float coat = pow( max( dot( N, Hk ), 0.0 ), 110.0 );
    float broad = pow( max( dot( N, Hk ), 0.0 ), 14.0 );
    float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );

    vec3 lit = c * ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * df * 0.28 + 0.4 ) * ao
             + vec3( 1.0, 0.97, 0.92 ) * ( coat * 0.95 + broad * 0.18 )
             + mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
    lit = 1.0 - exp( -1.7 * lit );
    lit = mix( vec3( luma( lit ) ), lit, 1.18 );
    vec4 r = vec4( mix( c, lit, clamp( 1.1 * relief, 0.0, 1.0 ) ) * fx.a, fx.a );

    // The tube's tint: the effect's colour, or the input a little inside the body.
    vec2 g = fieldGrad( uv, 2 );
    vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
    vec4 s4 = srcPM( uv + inw );
    vec3 tint = fx.a > 0.25 ? c : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
    vec4 rim = rimTube3( uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
    vec4 res = over( rim, r );

    // A soft drop shadow and a tight contact shadow, offset so the figure floats in front.
    float sh = smoothstep( 0.05, 0.55, field( uv - vec2( 0.02, -0.032 ) ).b ) * 0.55
             + smoothstep( 0.3, 0.6, field( uv - vec2( 0.004, -0.006 ) ).b ) * 0.35;
    return over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) );
}
