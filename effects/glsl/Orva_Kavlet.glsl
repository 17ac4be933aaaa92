

// ---------------------------------------------------------------- Orva helpers
// uv, P, tx, s4, a, s and L of the pixel: picture coordinate, P space, one pixel, the input
// premultiplied, its alpha, its straight colour and luminance.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }

// White noise per output pixel, re-seeded continuously over time.
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }

vec3 rgb2hsv( vec3 c )
{
    vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
    vec4 p = mix( vec4( c.bg, K.wz ), vec4( c.gb, K.xy ), step( c.b, c.g ) );
    vec4 q = mix( vec4( p.xyw, c.r ), vec4( c.r, p.yzx ), step( p.x, c.r ) );
    float d = q.x - min( q.w, q.y );
    return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
    vec3 p = abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
    return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }

// Contrast about mid grey: slope 1 + 2c.
float contrastF( float v, float c ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 ); }

// Sobel magnitude of the luminance, r pixels apart.
float edgeMag( vec2 uv, float r )
{
    vec2 o = r / resolution;
    float tl = LU( uv + vec2( -o.x, o.y ) );
    float tc = LU( uv + vec2( 0.0, o.y ) );
    float tr = LU( uv + vec2( o.x, o.y ) );
    float ml = LU( uv + vec2( -o.x, 0.0 ) );
    float mr = LU( uv + vec2( o.x, 0.0 ) );
    float bl = LU( uv + vec2( -o.x, -o.y ) );
    float bc = LU( uv + vec2( 0.0, -o.y ) );
    float br = LU( uv + vec2( o.x, -o.y ) );
    float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
    float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
    return length( vec2( gx, gy ) );
}

// Straight colour blurred over a centre and two rings of eight, r pixels out.
vec3 blurR( vec2 uv, float r )
{
    vec3 sum = 2.0 * S( uv );
    float weight = 2.0;
    for( int i = 0; i < 8; i++ )
    {
        float angle = float( i ) * 0.785398 + 0.39;
        vec2 d = vec2( cos( angle ), sin( angle ) ) / resolution;
        sum += S( uv + d * r ) + 1.5 * S( uv + 0.5 * d * r );
        weight += 2.5;
    }
    return sum / weight;
}

// Cellular noise: distances to the nearest (x) and second-nearest (y) feature point.
vec2 vor( vec2 q )
{
    vec2 cell = floor( q );
    vec2 best = vec2( 9.0 );
    for( int j = -1; j <= 1; j++ )
        for( int i = -1; i <= 1; i++ )
        {
            vec2 c = cell + vec2( float( i ), float( j ) );
            float d = length( c + hash22( c ) - q );
            if( d < best.x ) best = vec2( d, best.x );
            else if( d < best.y ) best.y = d;
        }
    return best;
}

// Clamped, optionally volume-lit, blended with the input by Mix, premultiplied and guarded.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
    vec4 o = srcPM( uv );
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
    vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
    float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
    return safePM( vec4( c * aa, aa ) );
}
// ---------------------------------------------------------------- end Orva helpers

void main()
{
    SETUP
    // 24 film frames a second.
    float fr = floor( time * 24.0 );
    // Gate weave: the whole picture jumps vertically 12 times a second.
    vec2 q = uv + vec2( 0.0, ( hash11( floor( time * 12.0 ) ) - 0.5 ) * 0.004 * Flicker );
    // Luminance with contrast, then a brightness flicker per film frame.
    float v = contrastF( LU( q ), Contrast ) * ( 1.0 + ( hash11( fr ) - 0.5 ) * 0.3 * Flicker );
    v += grain( 0.28 * Grain );
    // A bright vertical scratch at a new place each film frame, on some frames only.
    float sx = hash11( fr * 1.3 );
    float sc = ( 1.0 - smoothstep( 0.0, 0.0015, abs( uv.x - sx ) ) ) * step( 0.55, hash11( fr * 7.1 ) ) * Scratches;
    // Dark dust specks on 2 x 2 pixel cells, new ones every film frame.
    float du = step( 0.9988, hash21( floor( gl_FragCoord.xy / 2.0 ) + fr ) ) * Scratches;
    float vg = 1.0 - Vignette * pow( length( uv - vec2( 0.5 ) ) * 1.35, 2.2 );
    float g = v * vg + 0.5 * sc - 0.7 * du;
    fragColor = finish( vec3( g ), srcPM( q ).a, uv );
}
