#include "framework/ShaderAssembly.h"

#include "embedded/vyrfx.h"

namespace vyrfx {

namespace {

// Declarations every program built from effect code shares; effect code may read fxUV0 for
// screen-fixed overlays and revealField for the motion reveal.
const char* const kSharedDeclarations =
    "\nvec2 fxUV;"
    "\nvec2 fxUV0;"
    "\nuniform sampler2D revealField;";

// The identifier test of the C locale, independent of the process's locale.
bool IsIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

// Plain text replacement: inside longer identifiers and comments too.
void ReplaceEvery(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The library every effect program contains: VyrFX common, then volume lighting, which uses it.
std::string CommonLibrary() { return std::string(embedded::Common_glsl) + embedded::VolumeLighting_glsl; }

std::string AssemblePassCode(const std::string& effectCode, const char* passMacro, const char* passMain) {
    std::string code = effectCode;
    ReplaceFirst(code, "void main()", "void fxUnusedMainVyr()");
    std::string body = CommonLibrary() + code + passMain;
    RewriteSafeMath(body);
    return std::string(passMacro) + kSharedDeclarations + "\n" + embedded::SafeMath_glsl + body;
}

}  // namespace

void RewriteCalls(std::string& text, const std::string& name, const std::string& replacement) {
    if (name.empty())
        return;
    std::size_t at = text.find(name);
    while (at != std::string::npos) {
        const bool startsName = at == 0 || !(IsIdentifierCharacter(text[at - 1]) || text[at - 1] == '.');
        std::size_t next = at + name.size();
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        if (startsName && next < text.size() && text[next] == '(') {
            text.replace(at, name.size(), replacement);
            at = text.find(name, at + replacement.size());
        } else {
            at = text.find(name, at + 1);
        }
    }
}

void RewriteSafeMath(std::string& text) {
    // log2 before log; a renamed call never matches again, the match being case-sensitive.
    static const char* const kRenames[][2] = {
        {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
        {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
    };
    for (const auto& rename : kRenames)
        RewriteCalls(text, rename[0], rename[1]);
}

std::string MainHeader(const MainStages& stages) {
    std::string header;
    header += std::string("#define FX_GENERIC_INERTIA ") + (stages.genericInertia ? "1" : "0");
    header += std::string("\n#define FX_MAKE_3D ") + (stages.make3D ? "1" : "0");
    header += std::string("\n#define FX_MOTION_REVEAL ") + (stages.motionReveal ? "1" : "0");
    header += std::string("\n#define FX_BRAND ") + (stages.brand ? "1" : "0");
    header += std::string("\n#define FX_VOLUME_3D ") + (stages.volume3D ? "1" : "0");
    // After the control's uniform, which the prefix declares: every later use reads the constant.
    if (!stages.mixBlend)
        header += "\n#define Mix 1.0";
    header += kSharedDeclarations;
    // Effect code may ride the body its own way: fxInertiaPre says whether inertiaField holds this
    // frame's low-passed displacement (else the effect filters physField itself).
    header += "\nuniform sampler2D inertiaField;"
              "\nuniform float fxInertiaPre;"
              "\n";
    return header;
}

std::string AssembleMainCode(const std::string& effectCode, const MainStages& stages) {
    std::string code = effectCode;
    ReplaceFirst(code, "void main()", "void fxMainVyr()");
    ReplaceEvery(code, "i_uv", "fxUV");
    std::string body = CommonLibrary() + code + embedded::WrapperMain_glsl;
    RewriteSafeMath(body);
    return MainHeader(stages) + embedded::SafeMath_glsl + body;
}

std::string AssemblePreCode(const std::string& effectCode) {
    return AssemblePassCode(effectCode, "#define FX_PRE 1", embedded::PreMain_glsl);
}

std::string AssembleStateCode(const std::string& effectCode) {
    return AssemblePassCode(effectCode, "#define FX_STATE 1", embedded::StateMain_glsl);
}

}  // namespace vyrfx
