#version 410 core
// A past frame: the visible picture across the whole history target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
    fragColor = texture( inputTexture, uv * maxUV );
}
