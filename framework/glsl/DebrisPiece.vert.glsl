// The debris drawing's geometry (after the version line, the pieces' hash and projection): one
// octagon per piece (instance = piece index, a fan of its eight corners) fitted
// around what its shape can leave at this instant (or around the disc of its reach, where that
// is smaller), or, with DEBRIS_SHADOW,
// over the part of the bottom strip its floor shadow darkens. A piece that draws nothing there
// collapses to nothing: dead, or in the other layer (in front of the body or behind it) than
// the one drawn, or a pixel block dropped out this instant; for a shadow, not live or too high
// over the floor. Both grow by a pixel, so rounding never loses a pixel the fragment program
// would count; that program makes the exact test. With DEBRIS_BIN the
// same quads, of both layers, are drawn into the tile map (one texel per tile of the output),
// grown by a tile's half diagonal more, so every tile with a pixel they may draw has its centre
// in them. Everything that stays the same over the piece is worked out here, once per corner,
// and goes along flat, so a fragment only does what depends on where it is.
out vec2 uv;
uniform vec2 outSize;   // the output viewport, pixels
uniform bool inFront;   // the layer drawn: the pieces flying at the camera, or the others
uniform vec2 bandClip;  // clip y scaled and offset so the band of the output drawn fills the target

// The piece's quad: centre, two axes (P space per unit) and the box spanned along them
// (x, y lowest, z, w highest, in axis units), its corners cut off by quadCut: from (1, 1) to
// (1, quadCut) and (quadCut, 1) in the box's own -1..1 measure. An ellipse within the box, as
// wide and high as it at most, lies within the octagon cut at sqrt(2) - 1; 1 cuts nothing.
vec2 quadCentre;
vec2 quadAxisA;
vec2 quadAxisB;
vec4 quadBox;
float quadCut = 1.0;
const float ELLIPSE_CUT = 0.41422;

// The octagon's corners, counter-clockwise from (1, -quadCut), before the cut: pairs on the
// right and left sides are cut across v, those on the top and bottom across u.
const vec2 OCTAGON[8] = vec2[8]( vec2( 1.0, -1.0 ), vec2( 1.0, 1.0 ), vec2( 1.0, 1.0 ), vec2( -1.0, 1.0 ),
                                 vec2( -1.0, 1.0 ), vec2( -1.0, -1.0 ), vec2( -1.0, -1.0 ), vec2( 1.0, -1.0 ) );

// The corner of the vertex, in the box's -1..1 measure.
vec2 octagonCorner()
{
    int corner = gl_VertexID % 8;
    return OCTAGON[corner] * ( ( corner / 2 ) % 2 == 0 ? vec2( 1.0, quadCut ) : vec2( quadCut, 1.0 ) );
}

#ifdef DEBRIS_SHADOW
flat out vec4 shadowPiece;  // x: centre across (P space), y: the spread's 2 sz0^2, z: darkness by height
#else
uniform sampler2D atlasTex;  // 12 x 8 tiles, one per piece
uniform float ptime;
uniform float mLife;
uniform float mTwinkle;
uniform float mQuant;
uniform float mFlutW;
flat out vec4 pieceReach;   // xy: centre (P space), z: reach, w: size
flat out vec4 pieceFrame;   // xy: origin of the piece's own frame, zw: its unit direction of travel
flat out vec4 pieceTurn;    // x: the shutter squeeze along the travel, yz: cos, sin of its angle, w: foreshortening
flat out vec4 pieceShape;   // the shape's own constants
flat out vec4 pieceShape2;  // xy: the cloud's second lobe, zw: the piece's atlas tile
flat out vec4 pieceColour;  // the colour of the shapes that take one colour over the piece
flat out vec4 pieceLight;   // x: key light on its face, y: floor bounce, z: highlight of a cut face
flat out vec4 pieceFade;    // x: colour variety and haze, y: mass after the end blur, z: end blur, w: shape mass

const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );  // key light, as lit: not normalised
const float PI = 3.14159;
const float TWO_PI = 6.28318;
// The least coverage the drawing keeps is 0.001; it is at most the shape's share plus the end
// blur's (each times the piece's mass), so where it is kept one of them exceeds half of it.
const float HALF_KEPT = 0.0005;

// Where a Gaussian of peak `peak` and exponent k (exp(-k r^2)) exceeds HALF_KEPT.
float gaussReach( float peak, float k )
{
    return sqrt( max( log( max( peak / HALF_KEPT, 1e-30 ) ), 0.0 ) / k );
}

vec3 unpm( vec4 c, vec3 dflt )
{
    return c.a > 1e-3 ? c.rgb / c.a : dflt;
}

// The per-piece terms of the shading (DebrisDraw), in the order it uses them; false when the
// piece draws nothing this instant.
bool shadePiece( int i, Piece pc, vec4 s1 )
{
    const int shape = DEBRIS_SHAPE;  // one program per shape: the others' code is compiled out
    float life = s1.x;
    float z = pc.s3.x;
    float age = ( 1.0 - life ) * mLife;
    float ph = pc.s2.y;
    float endB = 1.0 - smoothstep( 0.0, 0.5, life );  // the last half of its life melts into a blur
    float sz = max( pc.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-6 );
    pieceReach = vec4( pc.cp, pc.ext, sz );

    // One frame of shutter: the piece is squeezed along its travel, so it looks longer.
    float blurLen = pc.spd * lastDt * 0.5 / max( sz, 1e-4 );
    vec2 e = pc.spd > 1e-4 ? pc.vP / pc.spd : vec2( 0.0, shape == 6 ? 1.0 : -1.0 );
    float squeeze = pc.spd > 1e-4 && shape != 3 && shape != 6 ? 1.0 - 1.0 / ( 1.0 + blurLen ) : 0.0;
    vec2 origin = pc.cp + vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * pc.persp;
    if( mQuant > 0.5 )
    {
        float q = max( sz, 0.004 );
        origin = ( floor( pc.cp / q ) + 0.5 ) * q;
        squeeze = 0.0;
    }
    pieceFrame = vec4( origin, e );

    float ang = s1.z;
    float tilt = pc.s3.z;
    if( mFlutW > 0.0 )
    {
        ang += 0.7 * sin( mFlutW * age + 1.3 * ph );
        tilt += 0.9 * sin( 0.7 * mFlutW * age + ph );
    }
    float ct = cos( tilt );
    float fore = max( abs( ct ), shape == 2 ? 0.38 : 0.2 );
    float ca = cos( ang );
    float sa = sin( ang );
    pieceTurn = vec4( squeeze, ca, sa, fore );
    vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
    float dif = abs( dot( n, Lk ) );
    float backside = ct < 0.0 ? 0.62 : 1.0;
    float highlight = pow( max( dot( reflect( -Lk, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 ) * 0.8;
    float nearFloor = exp( -max( pc.s0.y - 0.03, 0.0 ) * 10.0 );
    pieceLight = vec4( ( 0.34 + 0.8 * dif ) * backside, 0.25 * nearFloor, highlight, 0.0 );

    vec2 tile = vec2( float( i % 12 ), float( i / 12 ) );
    vec4 tileCentre = textureLod( atlasTex, ( tile + 0.5 ) / vec2( 12.0, 8.0 ), 0.0 );
    pieceShape = vec4( ph, 0.0, 0.0, 0.0 );
    pieceShape2 = vec4( 0.0, 0.0, tile );
    pieceColour = vec4( 0.0 );
    float shapeMass = 1.0;
    if( shape == 1 )
    {
        float nn = 3.0 + floor( fract( 0.37 * ph ) * 3.0 );  // 3 to 5 sides
        pieceShape = vec4( ph, PI / nn, TWO_PI / nn, cos( PI / nn ) );
    }
    else if( shape == 3 )
    {
        pieceShape.x = 1.0 + mStretch * pc.spd * 8.0 + blurLen;
        pieceColour.rgb = unpm( tileCentre, vec3( 0.6 ) );
    }
    else if( shape == 4 )
    {
        float rot = age * ( 0.6 + 0.4 * fract( ph ) );
        pieceShape.xy = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
        pieceShape2.xy = vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4;
        float grown = 1.0 + mExpand * ( 1.0 - life );
        shapeMass = 1.0 / ( grown * grown );  // the same mass of gas over a bigger area
    }
    else if( shape == 5 )
    {
        float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
        shapeMass = mix( 1.0, tw, mTwinkle );
        pieceColour = vec4( mix( unpm( tileCentre, vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6, 1.0 );
    }
    else if( shape == 6 )
    {
        pieceShape.x = 1.0 + mStretch * pc.spd * 14.0 + blurLen;
        shapeMass = mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
        float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
        vec3 hot = mix( unpm( tileCentre, vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8;
        pieceColour = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
    }
    else if( shape == 7 )
        pieceColour = vec4( unpm( tileCentre, vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ), 1.0 );
    else if( shape == 8 )
    {
        // Blocks drop out at random, redrawn 15 times a second.
        if( h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 )
            return false;
    }

    // Far pieces are hazier and dimmer.
    float dof = clamp( abs( z ) * 0.35, 0.0, 0.6 );
    float variety = ( 0.72 + 0.56 * fract( ph * 3.17 ) ) * ( z > 0.0 ? 1.0 - clamp( 0.18 * z, 0.0, 0.45 ) : 1.0 );
    float mass = ( 1.0 - 0.85 * endB ) * ( 1.0 - 0.35 * dof ) * smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
    pieceFade = vec4( variety, mass, endB, shapeMass );

    // The quad, in units of sz. The end blur's blob, exp(-1.6 |lf|^2) 0.85 times 0.35 endB, lies
    // within |lf| < blob; |l| <= |lf|, so also within |l| < blob.
    float blob = endB > 0.0 ? gaussReach( 0.2975 * endB * mass, 1.6 ) : 0.0;
    // Shapes 3 and 6 are laid out along the travel e (q = (along, across), no squeeze); the
    // others in the piece's own frame, l = (lf.x fore, lf.y), the squeeze undone (the part of
    // dp along e was scaled by 1 / (1 + blurLen)).
    bool alongTravel = shape == 3 || shape == 6;
    float spread = squeeze > 0.0 ? blurLen : 0.0;
    vec2 across = vec2( -e.y, e.x );
    quadAxisA = alongTravel ? e * sz : ( vec2( ca, sa ) + e * dot( vec2( ca, sa ), e ) * spread ) * sz;
    quadAxisB = alongTravel ? across * sz : ( vec2( -sa, ca ) + e * dot( vec2( -sa, ca ), e ) * spread ) * sz;
    vec2 halfSize = vec2( -1.0 );  // no fit: the reach's square
    if( shape == 0 )
        halfSize = vec2( fore, 1.0 ) * max( 0.94, blob );  // rr <= 0.72 + 0.14 + 0.08
    else if( shape == 1 )
        halfSize = vec2( fore, 1.0 ) * max( 0.82 * 1.001, blob );  // the polygon's corners at 0.82
    else if( shape == 2 )
        halfSize = vec2( fore, 1.0 ) * max( vec2( 0.42, 1.0 ), vec2( blob ) );  // the leaf's width and length
    else if( shape == 3 )
        halfSize = max( vec2( pieceShape.x, 1.0 ), vec2( blob ) );  // the stretched droplet
    else if( shape == 4 )
        // Three lobes within 0.45 of the centre, peaks 0.32 (1 + 0.7 + 0.6), the slowest exp(-2.2 d^2).
        halfSize = vec2( max( 0.45 + gaussReach( 0.736 * shapeMass * mass, 2.2 ), blob ) );
    else if( shape == 7 )
        halfSize = vec2( max( 1.0, blob ) );  // the grain
    else if( shape == 8 )
        halfSize = vec2( max( 0.99, blob ) );  // the block's corners at 0.7 sqrt(2)
    quadCentre = origin;
    quadBox = vec4( -halfSize, halfSize );
    quadCut = ELLIPSE_CUT;  // outlines and blobs are ellipses in the box; the streak below is not
    if( shape == 6 )
    {
        // The streak: from len behind the centre to 0.3 len ahead, exp(-6 across^2) wide.
        float len = pieceShape.x;
        float wide = max( gaussReach( shapeMass * mass, 6.0 ), blob );
        quadBox = vec4( -max( len, blob ), -wide, max( 0.3 * len, blob ), wide );
        quadCut = 1.0;
    }
    // The reach's square where it is smaller (or nothing fits: shape 5's halo reaches far).
    float fitted = abs( quadAxisA.x * quadAxisB.y - quadAxisA.y * quadAxisB.x ) * ( quadBox.z - quadBox.x ) *
                   ( quadBox.w - quadBox.y );
    if( shape == 5 || !( fitted < 4.0 * pc.ext * pc.ext ) )
    {
        quadCentre = pc.cp;
        quadAxisA = vec2( 1.0, 0.0 );
        quadAxisB = vec2( 0.0, 1.0 );
        quadBox = vec4( -pc.ext, -pc.ext, pc.ext, pc.ext );
        quadCut = ELLIPSE_CUT;
    }
    return true;
}
#endif

void main()
{
    int piece = gl_InstanceID;
    Piece pc = projectPiece( piece );
    vec4 s1 = texelFetch( s1Tex, ivec2( piece, 0 ), 0 );
    float life = s1.x;
#ifdef DEBRIS_SHADOW
    // Only live pieces are drawn: each casts half-dark at most.
    float darkness = exp( -max( pc.s0.y - 0.03, 0.0 ) * 12.0 ) * 0.5;
    float reach = shadowReach( pc, darkness );
    quadCentre = vec2( pc.cp.x, 0.03 );
    quadAxisA = vec2( 1.0, 0.0 );
    quadAxisB = vec2( 0.0, 1.0 );
    quadBox = vec4( -reach, -0.2 * reach, reach, min( 0.2 * reach, 0.05 ) );  // drawn below 0.08 only
    bool drawn = castsShadow( pc, life );
    shadowPiece = vec4( pc.cp.x, max( 2.0 * pc.sz0 * pc.sz0, 1e-6 ), darkness, 0.0 );
#else
#ifdef DEBRIS_BIN
    bool inLayer = true;
#else
    bool inLayer = ( pc.s3.x < -0.05 ) == inFront;
#endif
    bool drawn = life > 0.0 && inLayer && shadePiece( piece, pc, s1 );
#endif
    // A pixel more on every side (each side moves out by that much across it); for the tiles,
    // a tile's half diagonal and a pixel more again.
#ifdef DEBRIS_BIN
    float margin = float( binTile ) * 0.7072 + 2.0;
    quadCut = 1.0;  // grown this far, the cut octagon could miss a tile's centre: the whole box
#else
    float margin = 1.0;
#endif
    float pixel = margin * max( aspect / outSize.x, 1.0 / outSize.y );
    float area = max( abs( quadAxisA.x * quadAxisB.y - quadAxisA.y * quadAxisB.x ), 1e-30 );
    vec4 grown = quadBox + vec4( -1.0, -1.0, 1.0, 1.0 ) * pixel * vec4( length( quadAxisB ), length( quadAxisA ),
                                                                          length( quadAxisB ), length( quadAxisA ) ) / area;
    vec2 corner = octagonCorner() * 0.5 + 0.5;
    vec2 P = quadCentre + quadAxisA * mix( grown.x, grown.z, corner.x ) + quadAxisB * mix( grown.y, grown.w, corner.y );
    uv = vec2( P.x / aspect, P.y );
#ifdef DEBRIS_BIN
    // The tile map covers whole tiles: a little more than the output.
    vec2 clipUV = uv * outSize / vec2( ( ivec2( outSize ) + binTile - 1 ) / binTile * binTile );
#else
    vec2 clipUV = uv;
#endif
    vec2 clip = clipUV * 2.0 - 1.0;
    gl_Position = drawn ? vec4( clip.x, clip.y * bandClip.x + bandClip.y, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
