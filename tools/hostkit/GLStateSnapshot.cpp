/*
 * Captures, restores and compares the OpenGL state a host expects a plug-in to leave alone.
 * CaptureRestorable reads a small set of bindings and switches that Restore can set back. Capture
 * adds CaptureMore's long list of further named values, which are kept only for comparison.
 * StateDifferences walks two snapshots in the same fixed order and turns each mismatch into a text
 * line through the Text overloads. TakeGLErrors drains the GL error queue into a list of readable
 * names.
 */
#include "tools/hostkit/GLStateSnapshot.h"

#include <GL/glew.h>

#include <cstdio>

namespace hostkit {

namespace {

// Only for single-valued queries; multi-valued ones are read into arrays by their callers.
int GetInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void SetEnabled(GLenum capability, bool enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// The Text overloads let Compare's template print any field type it is given.
std::string Text(int value) { return std::to_string(value); }
std::string Text(bool value) { return value ? "enabled" : "disabled"; }
std::string Text(const std::array<int, 4>& box) {
    return Text(box[0]) + "," + Text(box[1]) + "," + Text(box[2]) + "," + Text(box[3]);
}

// %g gives the shortest form, e.g. {1, 0.5} becomes "1,0.5".
std::string Text(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", v);
        text += (text.empty() ? "" : ",") + std::string(number);
    }
    return text;
}

template <typename T>
void Compare(std::vector<std::string>& lines, const std::string& item, const T& before, const T& after) {
    if (before != after)
        lines.push_back(item + " " + Text(before) + " -> " + Text(after));
}

// Expands to the stringized name and then its value, filling Query's first two fields:
// NAMED(GL_CULL_FACE) gives "GL_CULL_FACE", GL_CULL_FACE.
#define NAMED(name) #name, name

// count is how many of the values a query writes are kept, at most 4.
struct Query {
    const char* name;
    GLenum pname;
    int count;
};

const Query kCapabilities[] = {
    {NAMED(GL_CULL_FACE), 1},           {NAMED(GL_STENCIL_TEST), 1},       {NAMED(GL_COLOR_LOGIC_OP), 1},
    {NAMED(GL_RASTERIZER_DISCARD), 1},  {NAMED(GL_FRAMEBUFFER_SRGB), 1},   {NAMED(GL_POLYGON_OFFSET_FILL), 1},
    {NAMED(GL_SAMPLE_ALPHA_TO_COVERAGE), 1}, {NAMED(GL_SAMPLE_COVERAGE), 1}, {NAMED(GL_MULTISAMPLE), 1},
    {NAMED(GL_DITHER), 1},              {NAMED(GL_PRIMITIVE_RESTART), 1},  {NAMED(GL_PROGRAM_POINT_SIZE), 1},
    {NAMED(GL_DEPTH_CLAMP), 1},         {NAMED(GL_TEXTURE_CUBE_MAP_SEAMLESS), 1}, {NAMED(GL_LINE_SMOOTH), 1},
    {NAMED(GL_POLYGON_SMOOTH), 1},      {NAMED(GL_SAMPLE_MASK), 1},        {NAMED(GL_SAMPLE_SHADING), 1},
};

// Most items are one value; GL_SCISSOR_BOX keeps 4 and GL_POLYGON_MODE keeps 2.
const Query kIntegers[] = {
    {NAMED(GL_SCISSOR_BOX), 4},          {NAMED(GL_BLEND_SRC_RGB), 1},       {NAMED(GL_BLEND_DST_RGB), 1},
    {NAMED(GL_BLEND_SRC_ALPHA), 1},      {NAMED(GL_BLEND_DST_ALPHA), 1},     {NAMED(GL_BLEND_EQUATION_RGB), 1},
    {NAMED(GL_BLEND_EQUATION_ALPHA), 1}, {NAMED(GL_DEPTH_FUNC), 1},          {NAMED(GL_DEPTH_WRITEMASK), 1},
    {NAMED(GL_STENCIL_FUNC), 1},         {NAMED(GL_STENCIL_REF), 1},         {NAMED(GL_STENCIL_VALUE_MASK), 1},
    {NAMED(GL_STENCIL_WRITEMASK), 1},    {NAMED(GL_STENCIL_FAIL), 1},        {NAMED(GL_STENCIL_PASS_DEPTH_FAIL), 1},
    {NAMED(GL_STENCIL_PASS_DEPTH_PASS), 1}, {NAMED(GL_STENCIL_BACK_FUNC), 1}, {NAMED(GL_STENCIL_BACK_WRITEMASK), 1},
    {NAMED(GL_CULL_FACE_MODE), 1},       {NAMED(GL_FRONT_FACE), 1},          {NAMED(GL_POLYGON_MODE), 2},
    {NAMED(GL_LOGIC_OP_MODE), 1},        {NAMED(GL_PROVOKING_VERTEX), 1},    {NAMED(GL_PRIMITIVE_RESTART_INDEX), 1},
    {NAMED(GL_UNPACK_ALIGNMENT), 1},     {NAMED(GL_UNPACK_ROW_LENGTH), 1},   {NAMED(GL_UNPACK_SKIP_ROWS), 1},
    {NAMED(GL_UNPACK_SKIP_PIXELS), 1},   {NAMED(GL_UNPACK_IMAGE_HEIGHT), 1}, {NAMED(GL_UNPACK_SKIP_IMAGES), 1},
    {NAMED(GL_UNPACK_SWAP_BYTES), 1},    {NAMED(GL_UNPACK_LSB_FIRST), 1},    {NAMED(GL_PACK_ALIGNMENT), 1},
    {NAMED(GL_PACK_ROW_LENGTH), 1},      {NAMED(GL_PACK_SKIP_ROWS), 1},      {NAMED(GL_PACK_SKIP_PIXELS), 1},
    {NAMED(GL_PACK_IMAGE_HEIGHT), 1},    {NAMED(GL_PACK_SKIP_IMAGES), 1},    {NAMED(GL_PACK_SWAP_BYTES), 1},
    {NAMED(GL_PACK_LSB_FIRST), 1},       {NAMED(GL_PIXEL_PACK_BUFFER_BINDING), 1},
    {NAMED(GL_PIXEL_UNPACK_BUFFER_BINDING), 1}, {NAMED(GL_ELEMENT_ARRAY_BUFFER_BINDING), 1},
    // The copy buffers are queried by their target names: older GLEW headers lack the _BINDING aliases.
    {NAMED(GL_UNIFORM_BUFFER_BINDING), 1}, {NAMED(GL_COPY_READ_BUFFER), 1},
    {NAMED(GL_COPY_WRITE_BUFFER), 1}, {NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING), 1},
    {NAMED(GL_TEXTURE_BUFFER), 1},       {NAMED(GL_RENDERBUFFER_BINDING), 1},
    {NAMED(GL_TRANSFORM_FEEDBACK_BINDING), 1}, {NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE), 1},
    {NAMED(GL_TRANSFORM_FEEDBACK_BUFFER_PAUSED), 1},
    {NAMED(GL_CLAMP_READ_COLOR), 1},     {NAMED(GL_READ_BUFFER), 1},
};

const Query kFloats[] = {
    {NAMED(GL_COLOR_CLEAR_VALUE), 4}, {NAMED(GL_BLEND_COLOR), 4},        {NAMED(GL_DEPTH_CLEAR_VALUE), 1},
    {NAMED(GL_DEPTH_RANGE), 2},       {NAMED(GL_LINE_WIDTH), 1},         {NAMED(GL_POINT_SIZE), 1},
    {NAMED(GL_POLYGON_OFFSET_FACTOR), 1}, {NAMED(GL_POLYGON_OFFSET_UNITS), 1}, {NAMED(GL_SAMPLE_COVERAGE_VALUE), 1},
    {NAMED(GL_MIN_SAMPLE_SHADING_VALUE), 1},
};

// Per draw buffer: blending is enabled, and set up, buffer by buffer.
const Query kPerDrawBuffer[] = {
    {NAMED(GL_BLEND_SRC_RGB), 1},        {NAMED(GL_BLEND_DST_RGB), 1},       {NAMED(GL_BLEND_SRC_ALPHA), 1},
    {NAMED(GL_BLEND_DST_ALPHA), 1},      {NAMED(GL_BLEND_EQUATION_RGB), 1},  {NAMED(GL_BLEND_EQUATION_ALPHA), 1},
};

constexpr GLenum kClipDistances = 8;  // the least a context has

// Read once per unit after glActiveTexture selects it. GL_TEXTURE_2D is absent because the
// restorable part already covers it.
const Query kUnitBindings[] = {
    {NAMED(GL_SAMPLER_BINDING), 1},           {NAMED(GL_TEXTURE_BINDING_1D), 1},
    {NAMED(GL_TEXTURE_BINDING_3D), 1},        {NAMED(GL_TEXTURE_BINDING_2D_ARRAY), 1},
    {NAMED(GL_TEXTURE_BINDING_RECTANGLE), 1}, {NAMED(GL_TEXTURE_BINDING_CUBE_MAP), 1},
    {NAMED(GL_TEXTURE_BINDING_BUFFER), 1},
};

// Draw buffers 0 to 7 are read through the indexed queries.
constexpr GLuint kCheckedDrawBuffers = 8;

// The state beyond the restored list, read without changing anything but the active unit
// (put back).
std::vector<std::pair<std::string, std::vector<double>>> CaptureMore() {
    // Items are appended in one fixed order, so two captures line up index by index in
    // StateDifferences.
    std::vector<std::pair<std::string, std::vector<double>>> more;
    for (const Query& q : kCapabilities)
        more.push_back({q.name, {glIsEnabled(q.pname) ? 1.0 : 0.0}});
    for (GLuint buffer = 0; buffer < kCheckedDrawBuffers; ++buffer) {
        GLboolean mask[4] = {};
        glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, mask);
        more.push_back({"GL_COLOR_WRITEMASK of draw buffer " + std::to_string(buffer),
                        {double(mask[0]), double(mask[1]), double(mask[2]), double(mask[3])}});
        more.push_back({"GL_BLEND of draw buffer " + std::to_string(buffer), {glIsEnabledi(GL_BLEND, buffer) ? 1.0 : 0.0}});
        for (const Query& q : kPerDrawBuffer) {
            GLint value = 0;
            glGetIntegeri_v(q.pname, buffer, &value);
            more.push_back({std::string(q.name) + " of draw buffer " + std::to_string(buffer), {double(value)}});
        }
        // The GL_DRAW_BUFFERi enums are consecutive, so GL_DRAW_BUFFER0 + buffer names buffer i's
        // setting.
        more.push_back({"GL_DRAW_BUFFER" + std::to_string(buffer), {double(GetInteger(GL_DRAW_BUFFER0 + buffer))}});
    }
    GLint sampleMask = 0;
    // Only word 0 of the sample mask is read. The GLuint cast makes an all-ones mask print as
    // 4294967295 rather than -1.
    glGetIntegeri_v(GL_SAMPLE_MASK_VALUE, 0, &sampleMask);
    more.push_back({"GL_SAMPLE_MASK_VALUE", {double(static_cast<GLuint>(sampleMask))}});
    for (GLenum i = 0; i < kClipDistances; ++i)
        more.push_back({"GL_CLIP_DISTANCE" + std::to_string(i), {glIsEnabled(GL_CLIP_DISTANCE0 + i) ? 1.0 : 0.0}});
    for (const Query& q : kIntegers) {
        GLint values[4] = {};
        // Four slots cover the widest query (scissor box, colours); only the first q.count are
        // kept.
        glGetIntegerv(q.pname, values);
        more.push_back({q.name, std::vector<double>(values, values + q.count)});
    }
    for (const Query& q : kFloats) {
        GLfloat values[4] = {};
        glGetFloatv(q.pname, values);
        more.push_back({q.name, std::vector<double>(values, values + q.count)});
    }
    // Saved as the enum value (GL_TEXTURE0 + n), so glActiveTexture can take it back unchanged.
    const int activeUnit = GetInteger(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (const Query& q : kUnitBindings)
            more.push_back({std::string(q.name) + " on unit " + Text(unit), {double(GetInteger(q.pname))}});
    }
    glActiveTexture(activeUnit);
    return more;
}

// nullptr for codes not listed, so TakeGLErrors can print them in hex instead.
const char* ErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return nullptr;
    }
}

}  // namespace

GLStateSnapshot GLStateSnapshot::CaptureRestorable() {
    GLStateSnapshot state;
    state.drawFramebuffer = GetInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    state.readFramebuffer = GetInteger(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    state.program = GetInteger(GL_CURRENT_PROGRAM);
    const int activeUnit = GetInteger(GL_ACTIVE_TEXTURE);
    // Stored as an index, e.g. GL_TEXTURE0 + 3 becomes 3; Restore adds GL_TEXTURE0 back.
    state.activeTextureUnit = activeUnit - GL_TEXTURE0;
    // GL_TEXTURE_BINDING_2D reports only the active unit, so each unit must be selected in turn.
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        state.texture2D[unit] = GetInteger(GL_TEXTURE_BINDING_2D);
    }
    // Puts back the unit that the loop above changed.
    glActiveTexture(activeUnit);
    state.vertexArray = GetInteger(GL_VERTEX_ARRAY_BINDING);
    state.arrayBuffer = GetInteger(GL_ARRAY_BUFFER_BINDING);
    state.blend = glIsEnabled(GL_BLEND);
    state.depthTest = glIsEnabled(GL_DEPTH_TEST);
    state.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    return state;
}

GLStateSnapshot GLStateSnapshot::Capture() {
    GLStateSnapshot state = CaptureRestorable();
    state.more = CaptureMore();
    return state;
}

// Draw and read framebuffers are bound separately so that differing bindings both come back.
void GLStateSnapshot::Restore() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(program);
    // Binding needs each unit active in turn. The saved active unit is therefore set after the
    // loop, or the last unit would stay active.
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture2D[unit]);
    }
    glActiveTexture(GL_TEXTURE0 + activeTextureUnit);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    SetEnabled(GL_BLEND, blend);
    SetEnabled(GL_DEPTH_TEST, depthTest);
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
}

// The fixed fields are compared first, then the `more` items pairwise. The pairwise walk stops at
// the shorter list, so a snapshot from CaptureRestorable, with an empty `more`, is compared on the
// fixed part only.
std::vector<std::string> StateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    std::vector<std::string> lines;
    Compare(lines, "draw framebuffer", before.drawFramebuffer, after.drawFramebuffer);
    Compare(lines, "read framebuffer", before.readFramebuffer, after.readFramebuffer);
    Compare(lines, "viewport", before.viewport, after.viewport);
    Compare(lines, "program", before.program, after.program);
    Compare(lines, "active texture unit", before.activeTextureUnit, after.activeTextureUnit);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit)
        Compare(lines, "GL_TEXTURE_2D on unit " + Text(unit), before.texture2D[unit], after.texture2D[unit]);
    Compare(lines, "vertex array", before.vertexArray, after.vertexArray);
    Compare(lines, "array buffer", before.arrayBuffer, after.arrayBuffer);
    Compare(lines, "blend", before.blend, after.blend);
    Compare(lines, "depth test", before.depthTest, after.depthTest);
    Compare(lines, "scissor test", before.scissorTest, after.scissorTest);
    // Items are paired by position, not by name; both lists come from CaptureMore's fixed order.
    for (std::size_t i = 0; i < before.more.size() && i < after.more.size(); ++i)
        Compare(lines, before.more[i].first, before.more[i].second, after.more[i].second);
    return lines;
}

// Example: two differing items give "blend disabled -> enabled; program 0 -> 7".
std::string DescribeStateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    std::string text;
    for (const std::string& line : StateDifferences(before, after))
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

std::string TakeGLErrors() {
    std::string text;
    // A lost context can answer errors for ever; a bounded loop cannot hang.
    for (int i = 0; i < 32; ++i) {
        // Each call removes one pending error flag; GL_NO_ERROR means the queue is empty.
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        char fallback[32];
        const char* name = ErrorName(error);
        // An unlisted code such as 0x1234 becomes "GL error 0x1234"; fallback outlives its use
        // within this iteration.
        if (!name) {
            std::snprintf(fallback, sizeof fallback, "GL error 0x%04X", static_cast<unsigned>(error));
            name = fallback;
        }
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

}  // namespace hostkit
