// Debris simulation: piece i is texel (i, 0) of four 96 x 1 state textures. Every pass computes
// the same step of every piece from the current copies and writes the four values of `stage`:
//   0 position xy (visible picture, y up), velocity (picture widths / heights per second)
//   1 life (1 at birth, 0 dead), gravity, angle, spin
//   2 size (radius, picture heights), phase seed, spawned this frame, life-span scale
//   3 depth z (negative towards the camera), depth velocity, tilt, tilt speed
uniform sampler2D fxTex;      // the effect's frame, premultiplied
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D fieldTex;   // mask field: r mask, g soft blur, b wide blur
uniform sampler2D motionTex;  // r motion trail, read when useMotion
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

// Central difference of the wide blur: points into the body.
vec2 wideBlurSlope( vec2 p )
{
    const float e = 0.004;
    return vec2( texture( fieldTex, p + vec2( e, 0.0 ) ).b - texture( fieldTex, p - vec2( e, 0.0 ) ).b,
                 texture( fieldTex, p + vec2( 0.0, e ) ).b - texture( fieldTex, p - vec2( 0.0, e ) ).b );
}

void main()
{
    int i = int( gl_FragCoord.x );
    float fi = float( i );
    vec4 s0 = fxFinite( texelFetch( s0Tex, ivec2( i, 0 ), 0 ) );
    vec4 s1 = fxFinite( texelFetch( s1Tex, ivec2( i, 0 ), 0 ) );
    vec4 s2 = fxFinite( texelFetch( s2Tex, ivec2( i, 0 ), 0 ) );
    vec4 s3 = fxFinite( texelFetch( s3Tex, ivec2( i, 0 ), 0 ) );
    vec2 pos = s0.xy;
    vec2 vel = s0.zw;
    float life = s1.x;
    float gravity = s1.y;
    float angle = s1.z;
    float spin = s1.w;
    float size = s2.x;
    float phase = s2.y;
    float spawned = 0.0;
    float lifeScale = s2.w;
    float z = s3.x;
    float zVel = s3.y;
    float tilt = s3.z;
    float tiltVel = s3.w;
    float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;

    if( life > 0.0 )
    {
        // Bigger pieces fall clearly faster: they are heavier for their area.
        float tau = max( mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 ), 1e-4 );
        float k = exp( -dt / tau );
        vec2 terminal = vec2( 0.0, -gravity * tau );
        vec2 vStart = vel;
        // Linear drag solved exactly, so the flight does not depend on the frame rate.
        vel = terminal + ( vStart - terminal ) * k;
        vel += vec2( h21( vec2( fi, seed ) ) - 0.5, h21( vec2( seed, fi + 5.0 ) ) - 0.5 ) * mTurb *
               vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
        pos += terminal * dt + ( vStart - terminal ) * tau * ( 1.0 - k );
        float age = ( 1.0 - life ) * mLife;

        // The body, only for pieces at its depth, once they are clear of their birth.
        if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
        {
            vec4 F = texture( fieldTex, pos );
            if( F.r > 0.5 )
            {
                vec2 gn = wideBlurSlope( pos );
                vec2 gP = vec2( gn.x / aspect, gn.y );
                if( length( gP ) > 1e-6 )
                {
                    vec2 n = -gP / length( gP );
                    vec2 vP = vec2( vel.x * aspect, vel.y );
                    vec2 bP = texture( physTex, pos ).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot( vr, n );
                    if( vn < 0.0 )
                    {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * ( 1.0 - fr );
                        spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;  // grazing hits tumble
                        tiltVel += abs( vn ) * 6.0 * fr;
                        vel = vec2( ( bP + vr ).x / aspect, ( bP + vr ).y );
                    }
                    float pen = max( ( F.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
                    pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
                }
            }
        }

        // The floor: bounce and friction take no share of Collide.
        if( mFloor > 0.5 && mCollide > 0.0 && gravity > 0.05 )
        {
            float fy = 0.03 + size * 0.5;
            if( pos.y < fy )
            {
                pos.y = fy;
                if( vel.y < 0.0 )
                {
                    vel.y = -vel.y * mRest;
                    if( vel.y < 0.06 )
                        vel.y = 0.0;  // settled
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tiltVel *= 0.3;
                }
                vel.x *= exp( -dt * 6.0 * mFric );
                // Lying on the floor, the piece comes to rest flat.
                tilt = mix( tilt, floor( tilt / 3.14159 + 0.5 ) * 3.14159, 0.25 );
            }
        }

        if( mCollide > 0.0 )
        {
            if( pos.x < 0.0 && vel.x < 0.0 )
            {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if( pos.x > 1.0 && vel.x > 0.0 )
            {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        zVel *= k;
        z = clamp( z + zVel * dt, -1.1, 3.0 );
        angle += spin * dt;
        spin *= exp( -dt / 1.5 );
        tilt += tiltVel * dt;
        tiltVel *= exp( -dt / 2.0 );

        life -= dt / ( mLife * ( lifeScale > 0.1 ? lifeScale : 1.0 ) );
        if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 )
            life = 0.0;
    }
    else if( h21( vec2( fi, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
    {
        // Up to 24 random points of the picture; the first on a moving edge of the body wins.
        for( int k = 0; k < 24; ++k )
        {
            float fk = float( k );
            vec2 c = vec2( h21( vec2( fi * 1.37 + fk, seed * 1.1 ) ), h21( vec2( fk * 2.11 + fi, seed * 1.7 + 3.0 ) ) );
            vec2 bv = texture( physTex, c ).rg * 1.6;
            float spd = length( bv * vec2( aspect, 1.0 ) );  // picture heights per second
            float edge = 1.0 - abs( texture( fieldTex, c ).b - 0.5 ) * 2.0;
            float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
            if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 )
                continue;
            vec2 gn = wideBlurSlope( c );
            vec2 nOut = length( gn ) > 1e-5 ? -gn / length( gn ) : vec2( 0.0 );
            bool drip = mDrip > 0.0 && nOut.y < -0.55 && spd < 0.15;
            if( spd < 0.15 && !drip )
                continue;
            if( drip && h21( vec2( fi + 3.0, seed * 2.3 ) ) > 0.25 )
                continue;

            vec4 hh = vec4( h21( vec2( fi, seed + 7.0 ) ), h21( vec2( fi + 9.0, seed ) ), h21( vec2( seed, fi * 3.0 ) ),
                            h21( vec2( seed * 0.7, fi + 11.0 ) ) );
            float strong = smoothstep( 0.15, 1.2, spd );
            pos = c;
            vec2 inherited = bv * mInherit * inertia;
            if( drip )
                vel = vec2( 0.0, -0.05 );
            else
                vel = inherited + nOut * ( mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) ) * vec2( 1.0 / aspect, 1.0 ) * inertia +
                      ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
            z = 0.0;
            zVel = drip ? 0.0 : ( hh.w - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + strong ) * inertia;
            life = 1.0;
            gravity = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
            angle = 0.0;
            spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
            tilt = 0.0;
            tiltVel = ( hh.z - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + strong );

            // A wide log-normal spread of sizes: tiny bits and a few big chunks.
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix( sizeMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
            size *= exp( ( hh.w - 0.5 ) * 1.9 );
            size = clamp( size, 0.4 * mSizeMin, 2.0 * mSizeMax );
            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp( size / max( sizeMid, 1e-4 ), 0.4, 2.5 );
            if( !drip )
                vel = ( vel - inherited ) / sqrt( massK ) + inherited * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );
            lifeScale = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
            phase = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if( stage < 0.5 )
        fragColor = vec4( pos, vel );
    else if( stage < 1.5 )
        fragColor = vec4( max( life, 0.0 ), gravity, angle, spin );
    else if( stage < 2.5 )
        fragColor = vec4( size, phase, spawned, lifeScale );
    else
        fragColor = vec4( z, zVel, tilt, tiltVel );
}
