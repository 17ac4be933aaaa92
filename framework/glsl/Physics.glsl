#version 410 core
// Body physics at field resolution, one solve writing two targets: the spring target (spring
// velocity, this frame's signal) and the body target (body velocity, inertial displacement).
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 bodyOut;
uniform sampler2D fieldTex;   // mask field: g soft mask, a luma
uniform sampler2D physTex;    // rg body velocity, ba displacement
uniform sampler2D physVTex;   // rg spring velocity, ba previous frame's g and a
uniform samplerBuffer signalTex;  // the pre-pass's texels (field size, row by row): xy signal gradient, z its time derivative
uniform sampler2D neighbourTex;  // the pre-pass: r soft mask (fieldTex g), gb body velocity (physTex rg)
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

// The window's weights exp( -( i * i + j * j ) / 4 ), as exp( -i * i / 4 ) * exp( -j * j / 4 ).
const float kWindow[3] = float[3]( 1.0, 0.778800783, 0.367879441 );

// A texel of the pre-pass, up to three texels beyond the field's edge. There the signal is read
// clamped, the edge texel's from both sides, so the gradient across that edge is 0; the time
// derivative (and the gradient along the edge) are the edge texel's.
vec3 signalNear( ivec2 offset )
{
    ivec2 size = textureSize( fieldTex, 0 );
    ivec2 texel = ivec2( gl_FragCoord.xy ) + offset;
    ivec2 inside = clamp( texel, ivec2( 0 ), size - ivec2( 1 ) );
    vec3 s = texelFetch( signalTex, inside.y * size.x + inside.x ).xyz;
    return vec3( s.xy * vec2( equal( texel, inside ) ), s.z );
}

// The window's taps lie 1.5 texels apart: every other one on a texel centre, the others halfway
// between two (four) texels, where the linear filter would take their mean. The taps are built
// here from unfiltered texels, seven per texel row, the same values without the filtering.
void windowRow( int dy, out vec3 taps[5] )
{
    vec3 t[7];
    for( int dx = -3; dx <= 3; ++dx )
        t[dx + 3] = signalNear( ivec2( dx, dy ) );
    taps = vec3[5]( t[0], 0.5 * ( t[1] + t[2] ), t[3], 0.5 * ( t[4] + t[5] ), t[6] );
}

// The taps of a window row halfway between two texel rows.
vec3[5] halfway( vec3 below[5], vec3 above[5] )
{
    vec3 taps[5];
    for( int i = 0; i < 5; ++i )
        taps[i] = 0.5 * ( below[i] + above[i] );
    return taps;
}

float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;

// One row of the window (j = -2 ... 2): gradient xy, time derivative z per tap.
void accumulate( vec3 taps[5], int j )
{
    for( int i = -2; i <= 2; ++i )
    {
        vec3 gt = taps[i + 2];
        float w = kWindow[abs( i )] * kWindow[abs( j )];
        Sxx += gt.x * gt.x * w;
        Sxy += gt.x * gt.y * w;
        Syy += gt.y * gt.y * w;
        Sxt += gt.x * gt.z * w;
        Syt += gt.y * gt.z * w;
    }
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texelNear( fieldTex, ivec2( 0 ) );
    vec4 Pp = texelNear( physTex, ivec2( 0 ) );
    vec4 Vp = texelNear( physVTex, ivec2( 0 ) );

    // Lucas-Kanade flow of the signal over a 5 x 5 window.
    vec3 row[5], below[5], above[5];
    windowRow( -3, row );
    accumulate( row, -2 );
    windowRow( -2, below );
    windowRow( -1, above );
    accumulate( halfway( below, above ), -1 );
    windowRow( 0, row );
    accumulate( row, 0 );
    windowRow( 1, below );
    windowRow( 2, above );
    accumulate( halfway( below, above ), 1 );
    windowRow( 3, row );
    accumulate( row, 2 );

    // Regularised solve: the aperture problem of pure normal flow is damped, not divided by.
    float tr = Sxx + Syy;
    float lambda = 0.02 * tr + 0.001;
    float det = ( Sxx + lambda ) * ( Syy + lambda ) - Sxy * Sxy;
    vec2 vn = -vec2( ( Syy + lambda ) * Sxt - Sxy * Syt, ( Sxx + lambda ) * Syt - Sxy * Sxt ) / max( det, 1e-6 );
    vn = clamp( vn, vec2( -4.0 ), vec2( 4.0 ) );
    vn *= smoothstep( 0.03, 0.09, length( vn ) );  // below 0.03 units per second is noise
    float trust = smoothstep( 20.0, 200.0, tr ) * warm;

    // Neighbours inside the body weigh more, so limbs move as a whole.
    vec2 neighbourSum = vec2( 0.0 );
    float neighbourWeight = 0.0;
    for( int k = 0; k < 8; ++k )
    {
        float a = 6.2831853 * float( k ) / 8.0;
        vec2 q = uv + vec2( cos( a ), sin( a ) ) * e * 2.5;
        vec3 n = texture( neighbourTex, q ).rgb;
        float m = 0.3 + n.r;
        neighbourSum += m * n.gb;
        neighbourWeight += m;
    }
    vec2 neighbour = neighbourSum / neighbourWeight;

    float inside = smoothstep( 0.3, 0.7, F.g );
    float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
    vec2 velocity = mix( mix( neighbour, Pp.rg, 0.35 ) * keep, vn, 0.6 * trust ) * warm;
    vec2 acceleration = clamp( ( velocity - Pp.rg ) / dt, vec2( -6.0 ), vec2( 6.0 ) );

    // Damped spring (about 1.6 Hz, damping ratio 0.35) pushed against the body's acceleration,
    // integrated semi-implicitly: it lags when the body starts and overshoots when it stops.
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 springVelocity = Vp.rg + ( -k * Pp.ba - c * Vp.rg - acceleration * 3.0 * inertia ) * dt;
    vec2 displacement = clamp( Pp.ba + springVelocity * dt, vec2( -0.08 ), vec2( 0.08 ) );

    springOut = vec4( springVelocity * warm, F.g, F.a );
    bodyOut = vec4( velocity, displacement * warm );
}
