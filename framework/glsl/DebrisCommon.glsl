#version 410 core
// Shared head of the debris programs, which follow it with the pieces' hash (DebrisHash) and
// their own text: the quad's coordinate and the output.
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
