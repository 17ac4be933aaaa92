#version 410 core
// Body physics at field resolution, one solve writing two targets: the spring target (spring
// velocity, this frame's signal) and the body target (body velocity, inertial displacement).
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 bodyOut;
uniform sampler2D fieldTex;   // mask field: g soft mask, a luma
uniform sampler2D physTex;    // rg body velocity, ba displacement
uniform sampler2D physVTex;   // rg spring velocity, ba previous frame's g and a
uniform sampler2D windowOwnTex;      // the window pass (PhysicsWindow): row sums of the own row,
uniform sampler2D windowHalfwayTex;  // of the row halfway to the next,
uniform sampler2D windowYtTex;       // and their Syt; target row k is field row k - 3
uniform sampler2D neighbourTex;  // the pre-pass: r soft mask (fieldTex g), gb body velocity (physTex rg)
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

// The window's weights across its rows, exp( -j * j / 4 ) for j = 0, 1, 2.
const float kWindow[3] = float[3]( 1.0, 0.778800783, 0.367879441 );

float Sxx = 0.0, Sxy = 0.0, Syy = 0.0, Sxt = 0.0, Syt = 0.0;

// Adds the row sums of field row `row` (halfway: of the row halfway from it to the next), j
// being the window row they stand for.
void addRow( int row, bool halfway, int j )
{
    ivec2 texel = ivec2( int( gl_FragCoord.x ), row + 3 );
    vec4 sums = halfway ? texelFetch( windowHalfwayTex, texel, 0 ) : texelFetch( windowOwnTex, texel, 0 );
    vec2 yt = texelFetch( windowYtTex, texel, 0 ).xy;
    float w = kWindow[abs( j )];
    Sxx += w * sums.x;
    Sxy += w * sums.y;
    Syy += w * sums.z;
    Sxt += w * sums.w;
    Syt += w * ( halfway ? yt.y : yt.x );
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texelNear( fieldTex, ivec2( 0 ) );
    vec4 Pp = texelNear( physTex, ivec2( 0 ) );
    vec4 Vp = texelNear( physVTex, ivec2( 0 ) );

    // Lucas-Kanade flow of the signal over a 5 x 5 window, its taps 1.5 texels apart: rows
    // j = -2, 0, 2 on texel rows, j = -1, 1 halfway between two.
    int y = int( gl_FragCoord.y );
    addRow( y - 3, false, -2 );
    addRow( y - 2, true, -1 );
    addRow( y, false, 0 );
    addRow( y + 1, true, 1 );
    addRow( y + 3, false, 2 );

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
