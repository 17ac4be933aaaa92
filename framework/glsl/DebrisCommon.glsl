#version 410 core
// Shared head of the debris programs, which follow it with their own text: the quad's
// coordinate, the output, and the pieces' hash.
in vec2 uv;
out vec4 fragColor;

float h21( vec2 p )
{
    p = fract( p * vec2( 123.34, 456.21 ) );
    p += dot( p, p + 45.32 );
    return fract( p.x * p.y );
}
