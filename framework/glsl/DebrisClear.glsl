// Debris accumulators set to nothing on the tiles this frame draws (DebrisTileQuad.vert):
// those are all the composite reads, and at large sizes they cost less than a whole clear.
// One output per accumulator; the draw buffers choose those cleared.
layout( location = 1 ) out vec4 backOut;
layout( location = 2 ) out vec4 glowFrontOut;
layout( location = 3 ) out vec4 glowBackOut;
layout( location = 4 ) out vec4 shadowOut;

void main()
{
    fragColor = vec4( 0.0 );
    backOut = vec4( 0.0 );
    glowFrontOut = vec4( 0.0 );
    glowBackOut = vec4( 0.0 );
    shadowOut = vec4( 0.0 );
}
