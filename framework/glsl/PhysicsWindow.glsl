#version 410 core
// The physics solve's 5 x 5 window along its rows. Its weights are a product of one weight per
// row and one per column, so every sum over the window is a weighted sum of five row sums; this
// pass makes the row sums once per field row, the solve adds five of them. Per texel of a
// target three rows taller than the field at each end (target row k is field row k - 3, so the
// solve's rows beyond the field are made here like any other): the sums of the flow products
// gx gx, gx gy, gy gy, gx t, gy t over the window's five taps in the texel's own row, and in
// the row halfway to the next one.
layout( location = 0 ) out vec4 ownRowOut;      // Sxx, Sxy, Syy, Sxt of the own row
layout( location = 1 ) out vec4 halfwayRowOut;  // the same halfway to the next row
layout( location = 2 ) out vec4 ytOut;          // Syt of the own row, of the halfway row
uniform sampler2D signalTex;  // the physics pre-pass: xy signal gradient, z its time derivative

// The window's weights along a row, exp( -i * i / 4 ) for i = 0, 1, 2.
const float kWindow[3] = float[3]( 1.0, 0.778800783, 0.367879441 );

// A texel of the pre-pass in field row `row`, up to three texels beyond the field's edges.
// There the signal is read clamped, the edge texel's from both sides, so the gradient across
// that edge is 0; the time derivative (and the gradient along the edge) are the edge texel's.
vec3 signalNear( int dx, int row )
{
    ivec2 texel = ivec2( int( gl_FragCoord.x ) + dx, row );
    ivec2 inside = clamp( texel, ivec2( 0 ), textureSize( signalTex, 0 ) - ivec2( 1 ) );
    vec3 s = texelFetch( signalTex, inside, 0 ).xyz;
    return vec3( s.xy * vec2( equal( texel, inside ) ), s.z );
}

// The window's taps lie 1.5 texels apart: every other one on a texel centre, the others halfway
// between two texels, where the linear filter would take their mean. The row's sums of the
// products over them, weighted: xyzw Sxx, Sxy, Syy, Sxt; the last Syt.
void rowSums( vec3 t[7], out vec4 sums, out float yt )
{
    vec3 taps[5] = vec3[5]( t[0], 0.5 * ( t[1] + t[2] ), t[3], 0.5 * ( t[4] + t[5] ), t[6] );
    sums = vec4( 0.0 );
    yt = 0.0;
    for( int i = 0; i < 5; ++i )
    {
        vec3 gt = taps[i];
        float w = kWindow[abs( i - 2 )];
        sums += w * vec4( gt.x * gt.x, gt.x * gt.y, gt.y * gt.y, gt.x * gt.z );
        yt += w * gt.y * gt.z;
    }
}

void main()
{
    int row = int( gl_FragCoord.y ) - 3;
    vec3 own[7], halfway[7];
    for( int dx = -3; dx <= 3; ++dx )
    {
        vec3 t = signalNear( dx, row );
        own[dx + 3] = t;
        halfway[dx + 3] = 0.5 * ( t + signalNear( dx, row + 1 ) );
    }
    float ownYt, halfwayYt;
    rowSums( own, ownRowOut, ownYt );
    rowSums( halfway, halfwayRowOut, halfwayYt );
    ytOut = vec4( ownYt, halfwayYt, 0.0, 1.0 );
}
