// Debris drawing, one piece per octagon (DebrisPiece.vert, which works out what stays the same
// over the piece): the piece's shading at every pixel its reach covers, its colour and its
// glow written to the accumulators of its layer (in front of the body or behind it), which
// the composite (DebrisComposite) puts together with the effect's frame. Pieces are drawn in
// index order, and OpenGL blends in the order of the primitives, so each accumulator gets
// exactly what a walk over the pieces in index order would give: colour "over" (a later piece
// lies over earlier ones, premultiplied), glow added.
uniform sampler2D fxTex;     // the effect's frame, premultiplied
uniform sampler2D atlasTex;  // 12 x 8 tiles, one per piece
uniform float mAdditive;
flat in vec4 pieceReach;
flat in vec4 pieceFrame;
flat in vec4 pieceTurn;
flat in vec4 pieceShape;
flat in vec4 pieceShape2;
flat in vec4 pieceColour;
flat in vec4 pieceLight;
flat in vec4 pieceFade;

// fragColor (location 0) is the piece's colour.
layout( location = 1 ) out vec4 glowOut;  // rgb: its glow

const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );  // key light, as lit: not normalised
const vec2 TILES = vec2( 12.0, 8.0 );

vec3 unpm( vec4 c, vec3 dflt )
{
    return c.a > 1e-3 ? c.rgb / c.a : dflt;
}

// atan defined everywhere on every driver.
float satan( float y, float x )
{
    return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x );
}

vec4 atlasAt( vec2 inTile )
{
    return texture( atlasTex, ( pieceShape2.zw + clamp( inTile, 0.02, 0.98 ) ) / TILES );
}

void main()
{
    const int shape = DEBRIS_SHAPE;  // one program per shape: the others' code is compiled out
    vec2 P = vec2( uv.x * aspect, uv.y );
    // Only the pixels the piece can reach; its octagon may stick out of that disc.
    if( length( P - pieceReach.xy ) > pieceReach.z )
        discard;
    float sz = pieceReach.w;

    // Light from the effect around the pixel.
    vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
                texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
    vec3 env = unpm( envS * 0.25, vec3( 0.0 ) ) * min( envS.a * 0.25 + 0.15, 1.0 );

    // The shutter squeeze is nought for the shapes that stretch along their travel themselves.
    vec2 dp = P - pieceFrame.xy;
    vec2 e = pieceFrame.zw;
    dp -= e * dot( dp, e ) * pieceTurn.x;

    float ca = pieceTurn.y;
    float sa = pieceTurn.z;
    float fore = pieceTurn.w;
    vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;  // the piece's own frame
    vec2 lf = vec2( l.x / fore, l.y );

    float ph = pieceShape.x;
    float r = length( lf );
    float m = 0.0;
    vec4 c = pieceColour;
    float thick = 0.0;  // how much of the side face shows
    float emissive = 0.0;

    if( shape == 0 )
    {
        // An irregular rounded chunk.
        float th = satan( lf.y, lf.x );
        float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
        m = 1.0 - smoothstep( rr - 0.06, rr, r );
        thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
        c = atlasAt( lf * 0.5 + 0.5 );
    }
    else if( shape == 1 )
    {
        // A polygon shard of 3 to 5 sides (pieceShape: phase, half and whole angle of a side,
        // the cosine of the half) whose cut edge catches the light.
        float th = satan( lf.y, lf.x ) + ph;
        float rp = pieceShape.w / cos( mod( th, pieceShape.z ) - pieceShape.y );
        m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
        thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
        c = atlasAt( lf * 0.5 + 0.5 );
        c.rgb += 0.3 * thick * c.a;
    }
    else if( shape == 2 )
    {
        // A leaf with a midrib.
        float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
        m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * ( abs( lf.y ) <= 1.0 ? 1.0 : 0.0 );
        thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
        c = atlasAt( lf * 0.5 + 0.5 );
        c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
        c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
    }
    else if( shape == 3 )
    {
        // A clear droplet lit as a small sphere (its body the colour), stretched along its
        // velocity by pieceShape.x.
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        q.x /= pieceShape.x;
        m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );
        vec3 body = pieceColour.rgb;
        vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
        float fr = pow( 1.0 - nd.z, 3.0 );
        vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr ) +
                   vec3( 1.0 ) * pow( max( dot( reflect( -Lk, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 ) * 1.6;
        c = vec4( col, 0.85 + 0.15 * fr );  // not premultiplied: the final clamp makes it valid
    }
    else if( shape == 4 )
    {
        // A soft cloud of three rolling lobes (the second and third centred at pieceShape.xy
        // and pieceShape2.xy).
        vec2 o1 = pieceShape.xy;
        vec2 o2 = pieceShape2.xy;
        float rl = length( l );
        m = ( exp( -2.2 * rl * rl ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) +
              0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) ) * 0.32;
        emissive = mAdditive;
        c = vec4( unpm( atlasAt( 0.15 * l + 0.5 ), vec3( 0.5 ) ), 1.0 );
    }
    else if( shape == 5 )
    {
        // A glowing dot with a four-point cross.
        float rl = length( l );
        m = exp( -14.0 * rl * rl ) + ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) +
                                       exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) * 0.5;
        emissive = 1.0;
    }
    else if( shape == 6 )
    {
        // A streak along the velocity (pieceShape.x long), cooling from white to red.
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        float len = pieceShape.x;
        float along = clamp( q.x / len, -1.0, 0.3 );
        m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) );
        emissive = 1.0;
    }
    else if( shape == 7 )
    {
        // A small round grain.
        m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
    }
    else
    {
        // A pixel block on the grid.
        vec2 lq = dp / sz;
        float edge = max( abs( lq.x ), abs( lq.y ) );
        m = edge <= 0.7 ? 1.0 : 0.0;
        thick = edge >= 0.55 ? 0.4 : 0.0;
        c = atlasAt( lq * 0.5 + 0.5 );
    }

    if( emissive < 0.5 && shape != 3 )
    {
        vec3 alb = unpm( c, vec3( 0.5 ) );
        vec3 floorBounce = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ) * pieceLight.y;
        vec3 col = alb * pieceLight.x + env * alb * 0.45 + floorBounce * alb;
        col = mix( col, col * 0.55, thick );  // the side face is in shade
        if( shape == 1 || shape == 8 )
            col += vec3( pieceLight.z );
        c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
    }

    c.rgb *= pieceFade.x;
    m *= pieceFade.w;  // the cloud's thinning as it grows, the twinkle
    if( shape == 5 )
        m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );  // inverse-square halo

    float endB = pieceFade.z;
    float blob = exp( -1.6 * dot( lf, lf ) ) * 0.85;
    m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * pieceFade.y;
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
