// The debris drawing's geometry (after the version line and the pieces' projection): one quad
// per piece (instance = piece index) over the square its reach can cover, or, with
// DEBRIS_SHADOW, over the strip at the bottom of the picture its floor shadow can fall on.
// A piece that draws nothing there collapses to nothing: dead, or in the other layer (in
// front of the body or behind it) than the one drawn; for a shadow, not live or too high
// over the floor. Both grow by a pixel, so rounding never loses a pixel the fragment program
// would count; that program makes the exact test. The piece's state goes along unchanged
// for the whole quad, so no fragment fetches it.
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
flat out int piece;
flat out vec4 pieceS0;
flat out vec4 pieceS1;
flat out vec4 pieceS2;
flat out vec4 pieceS3;
uniform vec2 outSize;   // the output viewport, pixels
uniform bool inFront;   // the layer drawn: the pieces flying at the camera, or the others

void main()
{
    piece = gl_InstanceID;
    Piece pc = projectPiece( piece );
    pieceS0 = pc.s0;
    pieceS1 = texelFetch( s1Tex, ivec2( piece, 0 ), 0 );
    pieceS2 = pc.s2;
    pieceS3 = pc.s3;
    float life = pieceS1.x;
#ifdef DEBRIS_SHADOW
    float reach = shadowReach( pc );
    vec2 lo = vec2( pc.cp.x - reach, 0.0 );
    vec2 hi = vec2( pc.cp.x + reach, 0.08 );
    bool drawn = castsShadow( pc, life );
#else
    vec2 lo = pc.cp - pc.ext;
    vec2 hi = pc.cp + pc.ext;
    bool drawn = life > 0.0 && ( pc.s3.x < -0.05 ) == inFront;
#endif
    lo = vec2( lo.x / aspect, lo.y ) - 1.0 / outSize;
    hi = vec2( hi.x / aspect, hi.y ) + 1.0 / outSize;
    uv = mix( lo, hi, vUV );
    gl_Position = drawn ? vec4( uv * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
