// Shared by the debris drawing and its tile binning: where a piece appears on the picture, how
// far from its centre anything drawn of it can reach, and the side of the tiles it is binned into.
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform int binTile;  // tile side, output pixels

const float DCAM = 2.0;  // camera distance, picture heights
const int PIECES = 96;

// A piece projected into P space: perspective (nearer is bigger), centre, velocity, size and
// a conservative reach that everything drawn of it stays inside.
struct Piece
{
    vec4 s0;
    vec4 s2;
    vec4 s3;
    float persp;
    vec2 cp;
    vec2 vP;
    float spd;
    float sz0;
    float ext;
};

// From the piece's stage 0, 2 and 3 values.
Piece projected( vec4 s0, vec4 s2, vec4 s3 )
{
    Piece pc;
    pc.s0 = s0;
    pc.s2 = s2;
    pc.s3 = s3;
    vec2 Pc = vec2( aspect * 0.5, 0.5 );
    pc.persp = DCAM / max( DCAM + pc.s3.x, 0.35 );
    pc.cp = Pc + ( vec2( pc.s0.x * aspect, pc.s0.y ) - Pc ) * pc.persp;
    pc.vP = vec2( pc.s0.z * aspect, pc.s0.w ) * pc.persp;
    pc.spd = length( pc.vP );
    pc.sz0 = pc.s2.x * pc.persp;
    pc.ext = pc.sz0 * ( 1.0 + mStretch * pc.spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + pc.spd * lastDt * 1.5;
    return pc;
}

Piece projectPiece( int i )
{
    return projected( texelFetch( s0Tex, ivec2( i, 0 ), 0 ), texelFetch( s2Tex, ivec2( i, 0 ), 0 ),
                      texelFetch( s3Tex, ivec2( i, 0 ), 0 ) );
}


// How far from the point under its centre (0.03 over the bottom, the height counted five times)
// a piece's floor shadow, exp(-|sp|^2 / max(2 sz0^2, 1e-6)) times its darkness, stays above
// 1/2048: less than a quarter of the output's 8-bit step, left out.
float shadowReach( Piece pc, float darkness )
{
    return sqrt( max( 2.0 * pc.sz0 * pc.sz0, 1e-6 ) * max( log( max( darkness * 2048.0, 1e-30 ) ), 0.0 ) ) * 1.0001;
}

// Only live pieces low over the floor cast a shadow.
bool castsShadow( Piece pc, float life )
{
    return life >= 0.001 && pc.s0.y - 0.03 < 0.2;
}
