// Debris drawing, one piece per quad (DebrisPiece.vert): the piece's shading at every pixel
// its reach covers, its colour and its glow written to the accumulators of its layer (in
// front of the body or behind it), which the composite (DebrisComposite) puts together with
// the effect's frame. Pieces are drawn in index order, and OpenGL blends in the order of the
// primitives, so each accumulator gets exactly what a walk over the pieces in index order
// would give: colour "over" (a later piece lies over earlier ones, premultiplied), glow added.
uniform sampler2D fxTex;     // the effect's frame, premultiplied
uniform sampler2D atlasTex;  // 12 x 8 tiles, one per piece
uniform float ptime;
uniform float mLife;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutW;
flat in int piece;
flat in vec4 pieceS0;
flat in vec4 pieceS1;
flat in vec4 pieceS2;
flat in vec4 pieceS3;

// fragColor (location 0) is the piece's colour.
layout( location = 1 ) out vec4 glowOut;  // rgb: its glow

const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );  // key light, as lit: not normalised
const vec2 TILES = vec2( 12.0, 8.0 );
const float PI = 3.14159;
const float TWO_PI = 6.28318;

vec3 unpm( vec4 c, vec3 dflt )
{
    return c.a > 1e-3 ? c.rgb / c.a : dflt;
}

// atan defined everywhere on every driver.
float satan( float y, float x )
{
    return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x );
}

vec4 atlasAt( vec2 tile, vec2 inTile )
{
    return texture( atlasTex, ( tile + clamp( inTile, 0.02, 0.98 ) ) / TILES );
}

void main()
{
    const int shape = DEBRIS_SHAPE;  // one program per shape: the others' code is compiled out
    int i = piece;
    vec2 P = vec2( uv.x * aspect, uv.y );
    Piece pc = projected( pieceS0, pieceS2, pieceS3 );
    // Only the pixels the piece can reach; its quad is a square around that disc.
    if( length( P - pc.cp ) > pc.ext )
        discard;
    vec4 s1 = pieceS1;
    float life = s1.x;
    if( life <= 0.0 )
        discard;
    float z = pc.s3.x;

    // Light from the effect around the pixel.
    vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
                texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
    vec3 env = unpm( envS * 0.25, vec3( 0.0 ) ) * min( envS.a * 0.25 + 0.15, 1.0 );

    float age = ( 1.0 - life ) * mLife;
    float ph = pc.s2.y;
    float endB = 1.0 - smoothstep( 0.0, 0.5, life );  // the last half of its life melts into a blur
    float sz = max( pc.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-6 );

    vec2 dp = P - pc.cp - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * pc.persp;
    // One frame of shutter: the piece is squeezed along its travel, so it looks longer.
    float blurLen = pc.spd * lastDt * 0.5 / max( sz, 1e-4 );
    if( pc.spd > 1e-4 && shape != 3 && shape != 6 )
    {
        vec2 e = pc.vP / pc.spd;
        dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
    }
    if( mQuant > 0.5 )
    {
        float q = max( sz, 0.004 );
        dp = P - ( floor( pc.cp / q ) + 0.5 ) * q;
    }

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
    vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;  // the piece's own frame
    vec2 lf = vec2( l.x / fore, l.y );
    vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
    float dif = abs( dot( n, Lk ) );
    float backside = ct < 0.0 ? 0.62 : 1.0;

    vec2 tile = vec2( float( i % 12 ), float( i / 12 ) );
    vec4 tileCentre = texture( atlasTex, ( tile + 0.5 ) / TILES );
    float r = length( lf );
    float m = 0.0;
    vec4 c = vec4( 0.0 );
    float thick = 0.0;  // how much of the side face shows
    float emissive = 0.0;

    if( shape == 0 )
    {
        // An irregular rounded chunk.
        float th = satan( lf.y, lf.x );
        float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
        m = 1.0 - smoothstep( rr - 0.06, rr, r );
        thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
        c = atlasAt( tile, lf * 0.5 + 0.5 );
    }
    else if( shape == 1 )
    {
        // A polygon shard of 3 to 5 sides whose cut edge catches the light.
        float nn = 3.0 + floor( fract( 0.37 * ph ) * 3.0 );
        float th = satan( lf.y, lf.x ) + ph;
        float rp = cos( PI / nn ) / cos( mod( th, TWO_PI / nn ) - PI / nn );
        m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
        thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
        c = atlasAt( tile, lf * 0.5 + 0.5 );
        c.rgb += 0.3 * thick * c.a;
    }
    else if( shape == 2 )
    {
        // A leaf with a midrib.
        float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
        m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * ( abs( lf.y ) <= 1.0 ? 1.0 : 0.0 );
        thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
        c = atlasAt( tile, lf * 0.5 + 0.5 );
        c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
        c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
    }
    else if( shape == 3 )
    {
        // A clear droplet lit as a small sphere, stretched along its velocity.
        vec2 e = pc.spd > 1e-4 ? pc.vP / pc.spd : vec2( 0.0, -1.0 );
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        q.x /= 1.0 + mStretch * pc.spd * 8.0 + blurLen;
        m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );
        vec3 body = unpm( tileCentre, vec3( 0.6 ) );
        vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
        float fr = pow( 1.0 - nd.z, 3.0 );
        vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr ) +
                   vec3( 1.0 ) * pow( max( dot( reflect( -Lk, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 ) * 1.6;
        c = vec4( col, 0.85 + 0.15 * fr );  // not premultiplied: the final clamp makes it valid
    }
    else if( shape == 4 )
    {
        // A soft cloud of three rolling lobes.
        float rot = age * ( 0.6 + 0.4 * fract( ph ) );
        vec2 o1 = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
        vec2 o2 = vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4;
        float rl = length( l );
        m = ( exp( -2.2 * rl * rl ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) +
              0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) ) * 0.32;
        emissive = mAdditive;
        c = vec4( unpm( atlasAt( tile, 0.15 * l + 0.5 ), vec3( 0.5 ) ), 1.0 );
    }
    else if( shape == 5 )
    {
        // A glowing dot with a four-point cross, twinkling.
        float rl = length( l );
        float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
        m = ( exp( -14.0 * rl * rl ) + ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) +
                                         exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) * 0.5 ) *
            mix( 1.0, tw, mTwinkle );
        emissive = 1.0;
        c = vec4( mix( unpm( tileCentre, vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6, 1.0 );
    }
    else if( shape == 6 )
    {
        // A streak along the velocity, cooling from white to red.
        vec2 e = pc.spd > 1e-4 ? pc.vP / pc.spd : vec2( 0.0, 1.0 );
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        float len = 1.0 + mStretch * pc.spd * 14.0 + blurLen;
        float along = clamp( q.x / len, -1.0, 0.3 );
        m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) ) *
            mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
        emissive = 1.0;
        float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
        vec3 hot = mix( unpm( tileCentre, vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8;
        c = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
    }
    else if( shape == 7 )
    {
        // A small round grain.
        m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
        c = vec4( unpm( tileCentre, vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ), 1.0 );
    }
    else
    {
        // A pixel block on the grid; blocks drop out at random, redrawn 15 times a second.
        if( h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 )
            discard;
        vec2 lq = dp / sz;
        float edge = max( abs( lq.x ), abs( lq.y ) );
        m = edge <= 0.7 ? 1.0 : 0.0;
        thick = edge >= 0.55 ? 0.4 : 0.0;
        c = atlasAt( tile, lq * 0.5 + 0.5 );
    }

    if( emissive < 0.5 && shape != 3 )
    {
        vec3 alb = unpm( c, vec3( 0.5 ) );
        float nearFloor = exp( -max( pc.s0.y - 0.03, 0.0 ) * 10.0 );
        vec3 floorBounce = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ) * 0.25 * nearFloor;
        vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
        col = mix( col, col * 0.55, thick );  // the side face is in shade
        if( shape == 1 || shape == 8 )
            col += vec3( 1.0 ) * pow( max( dot( reflect( -Lk, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 ) * 0.8;
        c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
    }

    c.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );
    if( shape == 4 )
    {
        float grown = 1.0 + mExpand * ( 1.0 - life );
        m /= grown * grown;  // the same mass of gas over a bigger area
    }
    if( shape == 5 )
        m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );  // inverse-square halo

    float blob = exp( -1.6 * dot( lf, lf ) ) * 0.85;
    m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );

    // Far pieces are hazier and dimmer.
    float dof = clamp( abs( z ) * 0.35, 0.0, 0.6 );
    m *= 1.0 - 0.35 * dof;
    if( z > 0.0 )
        c.rgb *= 1.0 - clamp( 0.18 * z, 0.0, 0.45 );

    m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
    if( m <= 0.001 )
        discard;

    vec3 glow = vec3( 0.0 );
    if( emissive > 0.0 )
    {
        glow = c.rgb * m * emissive;
        c *= 1.0 - emissive;
    }
    // Blending puts it over the pieces before it, and adds the glow.
    fragColor = c * m;
    glowOut = vec4( glow, 0.0 );
}
