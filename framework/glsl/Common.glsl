
// ============================================================================ VyrFX common
// The helpers every effect is written against: framework fields and memories, coordinate
// spaces, hashes and noise, colour, input access, the person mask, premultiplied output
// guards, physics helpers and the brand kit. Relies on resolution, time, inputTexture and the
// shared controls Scope, Mask_Source, Luma_Key and Inertia being declared before it.
// Coordinates named uv or p are visible-picture coordinates (0..1, y up); P space is the same
// scaled so the picture is 1 high and ASPECT() wide. Names ending in PM are premultiplied.

#define PI 3.14159265359
#define TAU 6.28318530718

// ---------------------------------------------------------------- framework uniforms
uniform vec2 maxUV;            // visible part of the input texture
uniform sampler2D maskField;   // r mask, g soft blur, b wide blur, a luma
uniform vec2 fieldTexel;       // one mask-field texel, visible-picture units
uniform float beatClock;       // host bars elapsed, fractional
uniform sampler2D motionField; // r motion history, g raw motion, b luma
uniform sampler2D physField;   // rg body velocity, ba inertial spring displacement
uniform sampler2D stateTex;    // the effect's memory from the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;    // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;      // output of the pre-pass
uniform vec2 preTexel;

// Brand kit: nothing sets these in this plug-in, so they stay zero and the kit draws nothing.
uniform sampler2D brandTex;
uniform vec4 brandRow[16];
uniform int brandLines;
uniform sampler2D brandLogo;
uniform vec4 brandLogoInfo;
uniform vec4 brandLogoPos;

// ---------------------------------------------------------------- fields and memories
// Every read clamps its coordinate, so reads beyond the picture repeat the edge.
vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }
vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

vec4 echoAt( int i, vec2 p )
{
    p = clamp( p, 0.0, 1.0 );
    if( i == 0 ) return texture( echoTex0, p );
    if( i == 1 ) return texture( echoTex1, p );
    if( i == 2 ) return texture( echoTex2, p );
    return texture( echoTex3, p );
}

// The texel that holds p, never beyond the last one.
ivec2 fxCellOf( vec2 p, ivec2 size )
{
    ivec2 last = max( size - 1, ivec2( 0 ) );
    return clamp( ivec2( floor( clamp( p, 0.0, 1.0 ) * vec2( size ) ) ), ivec2( 0 ), last );
}

vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }
vec4 stateCell( vec2 p ) { return texelFetch( stateTex, fxCellOf( p, textureSize( stateTex, 0 ) ), 0 ); }
vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }
vec4 preCell( vec2 p ) { return texelFetch( preTex, fxCellOf( p, textureSize( preTex, 0 ) ), 0 ); }

// ---------------------------------------------------------------- coordinates
float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }
// rot2( a ) * v turns v counter-clockwise by a.
mat2 rot2( float a ) { float c = cos( a ), s = sin( a ); return mat2( c, s, -s, c ); }

// ---------------------------------------------------------------- colour
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
    t = clamp( t, 0.0, 1.0 ) * 3.0;
    if( t < 1.0 ) return mix( a, b, t );
    if( t < 2.0 ) return mix( b, c, t - 1.0 );
    return mix( c, d, t - 2.0 );
}

// 0xRRGGBB as a colour.
vec3 hex( int h ) { return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0; }

// ---------------------------------------------------------------- input picture
vec4 srcPM( vec2 p ) { return texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ); }
// Straight colour; black where the input is (nearly) transparent rather than a division by zero.
vec3 srcRGB( vec2 p ) { vec4 s = srcPM( p ); return s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 ); }

// ---------------------------------------------------------------- person mask
// Coverage of the person at full resolution, as the Scope, Mask_Source and Luma_Key controls ask.
float maskAt( vec2 p )
{
    vec4 s = srcPM( p );
    if( Scope < 0.5 ) return 1.0;
    if( int( Mask_Source + 0.5 ) == 1 )
    {
        vec3 c = s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
        return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( c ) ) * step( 1e-4, s.a );
    }
    return s.a;
}

// Gradient of mask-field channel ch (0 r .. 3 a), visible-picture units, pointing inwards.
vec2 fieldGrad( vec2 p, int ch )
{
    ch = clamp( ch, 0, 3 );
    vec2 e = fieldTexel * 1.5;
    vec4 x1 = field( p + vec2( e.x, 0.0 ) );
    vec4 x0 = field( p - vec2( e.x, 0.0 ) );
    vec4 y1 = field( p + vec2( 0.0, e.y ) );
    vec4 y0 = field( p - vec2( 0.0, e.y ) );
    // Guarded against a texel size of zero, where the difference is zero as well.
    return vec2( x1[ch] - x0[ch], y1[ch] - y0[ch] ) / max( 2.0 * e, vec2( 1e-6 ) );
}

// ---------------------------------------------------------------- hashes, results in [0, 1)
float hash11( float p )
{
    p = fract( p * 0.1031 );
    p *= p + 33.33;
    p *= p + p;
    return fract( p );
}

float hash21( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * 0.1031 );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.x + q.y ) * q.z );
}

vec2 hash22( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.xx + q.yz ) * q.zy );
}

vec3 hash32( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    q += dot( q, q.yxz + 33.33 );
    return fract( ( q.xxy + q.yzz ) * q.zyx );
}

// ---------------------------------------------------------------- noise
// Value noise in [0, 1].
float vnoise( vec2 p )
{
    vec2 i = floor( p );
    vec2 f = fract( p );
    vec2 u = f * f * ( 3.0 - 2.0 * f );
    float a = hash21( i );
    float b = hash21( i + vec2( 1.0, 0.0 ) );
    float c = hash21( i + vec2( 0.0, 1.0 ) );
    float d = hash21( i + vec2( 1.0, 1.0 ) );
    return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

// 3D simplex noise, roughly -1..1, after the Ashima Arts formulation (Ian McEwan, Stefan
// Gustavson; MIT licence).
vec3 _m289( vec3 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _m289( vec4 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _perm( vec4 x ) { return _m289( ( x * 34.0 + 1.0 ) * x ); }
vec4 _tis( vec4 r ) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise( vec3 v )
{
    const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );
    const vec4 D = vec4( 0.0, 0.5, 1.0, 2.0 );

    // Simplex cell and the offsets to its four corners.
    vec3 i = floor( v + dot( v, C.yyy ) );
    vec3 x0 = v - i + dot( i, C.xxx );
    vec3 g = step( x0.yzx, x0.xyz );
    vec3 l = 1.0 - g;
    vec3 i1 = min( g.xyz, l.zxy );
    vec3 i2 = max( g.xyz, l.zxy );
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    // Corner hashes.
    i = _m289( i );
    vec4 p = _perm( _perm( _perm( i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) )
                                + i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) )
                                + i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );

    // Gradients on a 7 x 7 ring mapped onto an octahedron.
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
    vec4 x_ = floor( j * ns.z );
    vec4 y_ = floor( j - 7.0 * x_ );
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs( x ) - abs( y );
    vec4 b0 = vec4( x.xy, y.xy );
    vec4 b1 = vec4( x.zw, y.zw );
    vec4 s0 = floor( b0 ) * 2.0 + 1.0;
    vec4 s1 = floor( b1 ) * 2.0 + 1.0;
    vec4 sh = -step( h, vec4( 0.0 ) );
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 p0 = vec3( a0.xy, h.x );
    vec3 p1 = vec3( a0.zw, h.y );
    vec3 p2 = vec3( a1.xy, h.z );
    vec3 p3 = vec3( a1.zw, h.w );
    vec4 norm = _tis( vec4( dot( p0, p0 ), dot( p1, p1 ), dot( p2, p2 ), dot( p3, p3 ) ) );
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    // Radial falloff and the corners' contributions.
    vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
    m = m * m;
    return 42.0 * dot( m * m, vec4( dot( p0, x0 ), dot( p1, x1 ), dot( p2, x2 ), dot( p3, x3 ) ) );
}

// Five octaves of value noise, 0..1.
float fbm2( vec2 p )
{
    float sum = 0.0;
    float amp = 0.5;
    for( int i = 0; i < 5; i++ )
    {
        sum += amp * vnoise( p );
        amp *= 0.5;
        p = rot2( 0.5 ) * p * 2.03 + 11.7;
    }
    return sum / 0.96875;
}

// Four octaves of simplex noise, close to 0..1.
float fbm3( vec3 p )
{
    float sum = 0.0;
    float amp = 0.5;
    for( int i = 0; i < 4; i++ )
    {
        sum += amp * snoise( p );
        amp *= 0.5;
        p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

// ---------------------------------------------------------------- output guards
// Straight colour plus coverage to premultiplied output.
vec4 outPM( vec3 c, float a )
{
    a = clamp( a, 0.0, 1.0 );
    return vec4( clamp( c, 0.0, 1.0 ) * a, a );
}

// The last step of every effect: always valid premultiplied colour (NaN or infinity gives
// transparent black, rgb never above alpha), so the host shows no bright fringes.
vec4 safePM( vec4 c )
{
    if( any( isnan( c ) ) || any( isinf( c ) ) ) return vec4( 0.0 );
    c = clamp( c, 0.0, 1.0 );
    return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}

vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }

// A premultiplied overlay on straight colour plus alpha; keeps soft edges right over
// transparent areas.
void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
    float na = hud.a + alpha * ( 1.0 - hud.a );
    if( na > 1e-4 ) col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
    alpha = na;
}

// ---------------------------------------------------------------- physics, P space
// Body velocity in P units per second; 1.6 is the gain on the stored velocity everywhere.
vec2 bodyVelP( vec2 p ) { vec2 v = bodyVel( p ) * 1.6; return vec2( v.x * ASPECT(), v.y ); }
// Spring lag / overshoot displacement, scaled by the Inertia control.
vec2 inertiaP( vec2 p ) { vec2 d = inertiaD( p ); return vec2( d.x * ASPECT(), d.y ) * Inertia; }

// ---------------------------------------------------------------- brand kit
// Text lines are addressed in line heights; everything is zero outside its box.
bool brandLineValid( int k ) { return k >= 0 && k < brandLines && k < 16; }
float brandW( int k ) { return brandLineValid( k ) ? brandRow[k].w : 0.0; }

float brandInk( int k, vec2 q )
{
    if( !brandLineValid( k ) ) return 0.0;
    vec4 row = brandRow[k];
    if( q.x < 0.0 || q.y < 0.0 || q.x > row.w || q.y > 1.0 ) return 0.0;
    vec2 t = vec2( q.x / max( row.w, 1e-4 ) * row.x, mix( row.z, row.y, q.y ) );
    return textureLod( brandTex, t, 0.0 ).r;
}

float brandText( int k, vec2 P, vec2 org, float h ) { return brandInk( k, ( P - org ) / h ); }

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int( brandLogoInfo.z + 0.5 ) == 1; }
float brandLogoAsp() { return max( brandLogoInfo.y, 0.05 ); }

// The level of detail is explicit: the logo is drawn inside per-pixel branches, where implicit
// derivatives are undefined on some drivers.
vec4 brandLogoPML( vec2 q, float lod )
{
    if( !brandHasLogo() || q.x < 0.0 || q.y < 0.0 || q.x > 1.0 || q.y > 1.0 ) return vec4( 0.0 );
    return textureLod( brandLogo, vec2( q.x, 1.0 - q.y ), lod ) * brandLogoInfo.w;
}

float brandLogoLod( float h ) { return max( 0.0, log2( max( brandLogoPos.w, 1.0 ) / max( h * resolution.y, 1.0 ) ) ); }
vec4 brandLogoPM( vec2 q ) { return brandLogoPML( q, 0.0 ); }

vec4 brandLogoAt( vec2 P, vec2 org, float h )
{
    return brandLogoPML( ( P - org ) / vec2( h * brandLogoAsp(), h ), brandLogoLod( h ) );
}

float brandLogoGap( float h )
{
    return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35 : 0.0;
}

vec4 brandLogoBeside( vec2 P, vec2 textOrg, float h )
{
    if( !brandWithText() ) return vec4( 0.0 );
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2( textOrg.x - brandLogoGap( h ), textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt( P, org, lh );
}

vec4 brandLogoAfter( vec2 P, vec2 textOrg, float h, float textW )
{
    if( !brandWithText() ) return vec4( 0.0 );
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2( textOrg.x + textW + h * 0.35, textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt( P, org, lh );
}

// Line k with org at the bottom of its box: left-aligned, right-aligned, centred.
float brandL( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org, h ); }
float brandR( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( brandW( k ) * h, 0.0 ), h ); }
float brandC( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( 0.5 * brandW( k ) * h, 0.0 ), h ); }

// Bold: the line and a copy shifted sideways by b * 0.075 line heights.
float brandLB( int k, vec2 P, vec2 org, float h, float b )
{
    float ink = brandL( k, P, org, h );
    return b > 0.0 ? max( ink, brandL( k, P, org - vec2( b * 0.075 * h, 0.0 ), h ) ) : ink;
}

float brandRB( int k, vec2 P, vec2 org, float h, float b )
{
    float ink = brandR( k, P, org, h );
    return b > 0.0 ? max( ink, brandR( k, P, org + vec2( b * 0.075 * h, 0.0 ), h ) ) : ink;
}

// The screen-anchored logo over the finished picture (placements 2 to 6).
vec4 brandScreen( vec4 c, vec2 uv )
{
    int pl = int( brandLogoInfo.z + 0.5 );
    if( !brandHasLogo() || pl < 2 || pl > 6 ) return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if( w > 0.92 * A )
    {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 org = vec2( ( A - w ) * 0.5, ( 1.0 - h ) * 0.5 );
    if( pl == 2 ) org = vec2( m, 1.0 - m - h );
    else if( pl == 3 ) org = vec2( A - m - w, 1.0 - m - h );
    else if( pl == 4 ) org = vec2( m, m );
    else if( pl == 5 ) org = vec2( A - m - w, m );
    org += brandLogoPos.xy * vec2( A, 1.0 );
    vec4 l = brandLogoAt( toP( uv ), org, h );
    return l + c * ( 1.0 - l.a );
}
