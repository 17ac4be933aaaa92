// Effect GLSL into program code: the call rewrite with its acceptance rules, the renaming of the
// effect's main and of i_uv, and the order of the pieces in the main, pre and state programs.
#include <gtest/gtest.h>

#include <string>

#include "framework/ShaderAssembly.h"

namespace {

using vyrfx::AssembleMainCode;
using vyrfx::AssemblePreCode;
using vyrfx::AssembleStateCode;
using vyrfx::MainStages;

// One row of the rewrite table: the GLSL given to RewriteSafeMath and the exact text it must
// leave, so any change outside a call name fails the comparison.
struct RewriteCase {
    const char* text;
    const char* expected;
};

class SafeMathRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SafeMathRewrite, RenamesExactlyTheCalls) {
    std::string text = GetParam().text;
    // The rewrite works in place. The rows expect a name to be renamed only when it stands alone
    // and is followed by "(" after nothing but blanks or tabs on the same line. For example,
    // "pow\t \t(" becomes "fxPow\t \t(" with its blanks kept.
    vyrfx::RewriteSafeMath(text);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeMathRewrite,
    ::testing::Values(
        // Calls, with blanks between name and parenthesis kept.
        RewriteCase{"sqrt(x)", "fxSqrt(x)"},
        RewriteCase{"a = pow (x, y);", "a = fxPow (x, y);"},
        RewriteCase{"a = pow\t \t(x, y);", "a = fxPow\t \t(x, y);"},
        RewriteCase{"smoothstep(0.0, 1.0, smoothstep(a, b, c))", "fxSmoothstep(0.0, 1.0, fxSmoothstep(a, b, c))"},
        RewriteCase{"n = normalize(v) + atan(y, x);", "n = fxNormalize(v) + fxAtan(y, x);"},
        RewriteCase{"-sqrt(x)*(pow(y,2.0))", "-fxSqrt(x)*(fxPow(y,2.0))"},
        // log2 is renamed before log and never read as log followed by "2".
        RewriteCase{"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
        // Longer names, member access and prefixed names are not calls of the built-ins.
        RewriteCase{"inversesqrt(x)", "inversesqrt(x)"},
        RewriteCase{"v.pow(x)", "v.pow(x)"},
        RewriteCase{"my_pow(x) + x2pow(y)", "my_pow(x) + x2pow(y)"},
        RewriteCase{"powerOf(x) + logistic(y) + atan2(y, x)", "powerOf(x) + logistic(y) + atan2(y, x)"},
        // Not followed by "(" on the same line: left alone.
        RewriteCase{"float sqrt2 = log\n(x);", "float sqrt2 = log\n(x);"},
        RewriteCase{"x = pow", "x = pow"},
        RewriteCase{"x = pow  ", "x = pow  "},
        // Already renamed calls stay as they are (the match is case-sensitive).
        RewriteCase{"fxSqrt(x) + fxPow(a, b) + fxLog2(c)", "fxSqrt(x) + fxPow(a, b) + fxLog2(c)"},
        // Comments are not exempt.
        RewriteCase{"// smoothstep (a, b, x)\n", "// fxSmoothstep (a, b, x)\n"}));

// With an empty name, RewriteCalls must not treat every bare "(" as a call, so both parentheses in
// the text survive unchanged.
TEST(RewriteCalls, AnEmptyNameChangesNothing) {
    std::string text = "f(x) (y)";
    vyrfx::RewriteCalls(text, "", "g");
    EXPECT_EQ(text, "f(x) (y)");
}

// Positions of the marks in text, which must all be present and in the given order.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> marks) {
    // The first mark is searched from 0. Each later mark is searched from one character past the
    // previous hit, so a repeated mark needs a second occurrence. For example, {"a", "a"} fails on
    // "ab".
    std::size_t previous = 0;
    bool first = true;
    for (const char* mark : marks) {
        const std::size_t at = text.find(mark, first ? 0 : previous + 1);
        // ASSERT returns only from this helper, so the calling test records the failure and
        // carries on with its other checks.
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << mark;
        previous = at;
        first = false;
    }
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One text covers three rules. It has a real "void main()" and a trailing comment holding the same
// words, a name my_i_uv containing i_uv, and smoothstep and pow calls both inside and outside
// main.
const char* const kEffect =
    "\nfloat shade( vec2 p ) { return smoothstep( 0.0, 1.0, p.x ); }"
    "\nvoid main()"
    "\n{"
    "\n    vec2 my_i_uv = i_uv;"
    "\n    fragColor = vec4( shade( i_uv ) + pow( 2.0, 1.0 ) );"
    "\n}"
    "\n// void main() is our entry point\n";

// Brand is left false and volume3D at its default, which the expected FX_VOLUME_3D 1 shows to be
// true. The exact string also fixes the declarations that follow the macros.
TEST(MainAssembly, HeaderMacrosAndDeclarations) {
    MainStages film;
    film.genericInertia = true;
    film.make3D = true;
    film.motionReveal = true;
    EXPECT_EQ(vyrfx::MainHeader(film),
              "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0"
              "\n#define FX_VOLUME_3D 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;"
              "\nuniform float fxInertiaPre;\n");
    MainStages brandOnly;
    brandOnly.brand = true;
    brandOnly.volume3D = false;
    const std::string header = vyrfx::MainHeader(brandOnly);
    // rfind with position 0 returns 0 only when the header starts with the pattern, so this is a
    // prefix check that leaves the declarations free.
    EXPECT_EQ(header.rfind("#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
                           "#define FX_BRAND 1\n#define FX_VOLUME_3D 0\n",
                           0),
              0u);
}

TEST(MainAssembly, PiecesComeInOrderWithTheEffectRenamed) {
    MainStages stages;
    stages.genericInertia = true;
    const std::string code = AssembleMainCode(kEffect, stages);

    // The header must open the program, before the safe-math library, the common library, the
    // volume functions, the renamed effect and finally the wrapper main.
    EXPECT_EQ(code.rfind(vyrfx::MainHeader(stages), 0), 0u);
    ExpectInOrder(code, {"#define FX_BRAND 0",
                         // The safe-math library is not rewritten: it reaches the built-ins.
                         "float fxPow( float x, float y ) { return pow( max( x, 1e-30 ), y ); }",
                         "VyrFX common", "vec3 vol3D(", "vec4 make3DPM(",
                         "float shade( vec2 p ) { return fxSmoothstep( 0.0, 1.0, p.x ); }", "void fxMainVyr()",
                         "vec2 my_fxUV = fxUV;", "fragColor = vec4( shade( fxUV ) + fxPow( 2.0, 1.0 ) );",
                         // Only the first "void main()" is renamed.
                         "// void main() is our entry point", "\nvoid main()\n{", "fxMainVyr();"});
    // A count of one shows the "void main()" inside the trailing comment was not renamed as well.
    EXPECT_EQ(Count(code, "void fxMainVyr()"), 1u);
    // The library and the wrapper are rewritten as well.
    EXPECT_NE(code.find("return fxSmoothstep( Luma_Key - 0.04"), std::string::npos);
    EXPECT_NE(code.find("Dm *= fxSmoothstep( 0.0015, 0.005, dl );"), std::string::npos);
    // The first i_uv after the common-library marker must lie past the wrapper's opening, so
    // neither the libraries nor the renamed effect read i_uv.
    EXPECT_GT(code.find("i_uv", code.find("VyrFX common")), code.find("\nvoid main()\n{"))
        << "only the wrapper reads i_uv";
}

// Entries with an extra blank, a void parameter or a space before "(" keep their name. The first
// "fxMainVyr()" must be the wrapper's call, and the entry text must still appear unchanged.
TEST(MainAssembly, EntryPointsNotWrittenExactlyKeepTheirName) {
    for (const char* entry : {"void  main()", "void main( void )", "void main ()"}) {
        const std::string code = AssembleMainCode(std::string(entry) + " { fragColor = vec4( 1.0 ); }\n", {});
        EXPECT_EQ(code.find("fxMainVyr()"), code.find("fxMainVyr();")) << entry;
        EXPECT_NE(code.find(entry), std::string::npos) << entry;
    }
}

// The replacement is a plain substring swap, applied inside longer names and comments alike, so
// "ai_uvi_uv" becomes "afxUVfxUV".
TEST(MainAssembly, EveryIuvIsReplacedEvenInsideLongerNames) {
    const std::string code = AssembleMainCode("void main() { vec2 ai_uvi_uv = i_uv; /* i_uv */ }", {});
    EXPECT_NE(code.find("void fxMainVyr() { vec2 afxUVfxUV = fxUV; /* fxUV */ }"), std::string::npos);
}

TEST(PassAssembly, PreAndStateVariants) {
    const std::string effect = "vec4 fxPre( vec2 uv ) { return vec4( sqrt( uv.x ) ); }\n"
                               "vec4 fxState( vec2 uv ) { return vec4( i_uv, 0.0, 1.0 ); }\n"
                               "void main() { fragColor = vec4( 0.0 ); }\n";
    const std::string pre = AssemblePreCode(effect);
    const std::string state = AssembleStateCode(effect);
    // These match the main header's first two declarations plus revealField, but without the
    // inertia sampler or the fxInertiaPre uniform.
    const char* const declarations = "\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
    EXPECT_EQ(pre.rfind(std::string("#define FX_PRE 1") + declarations, 0), 0u);
    EXPECT_EQ(state.rfind(std::string("#define FX_STATE 1") + declarations, 0), 0u);

    // Both programs get the same checks. The call rewrite applies, i_uv is kept, and the effect's
    // main becomes fxUnusedMainVyr ahead of a generated void main.
    for (const std::string* code : {&pre, &state}) {
        ExpectInOrder(*code, {"float fxPow( float x, float y ) { return pow(", "VyrFX common",
                              "return vec4( fxSqrt( uv.x ) );",
                              // No i_uv replacement in these programs.
                              "return vec4( i_uv, 0.0, 1.0 );", "void fxUnusedMainVyr()", "void main()"});
        for (const char* absent : {"FX_GENERIC_INERTIA", "FX_MAKE_3D", "FX_MOTION_REVEAL", "FX_BRAND", "inertiaField", "fxInertiaPre",
                                   "fxMainVyr"})
            EXPECT_EQ(code->find(absent), std::string::npos) << absent;
    }
    // The generated main samples at i_uv / maxUV. It clamps fxPre to -65000..65000 and fxState to
    // 0..65000.
    EXPECT_NE(pre.find("fxPre( i_uv / maxUV ), -65000.0, 65000.0 )"), std::string::npos);
    EXPECT_NE(state.find("fxState( i_uv / maxUV ), 0.0, 65000.0 )"), std::string::npos);
    // Each program calls only its own function, never the other one.
    EXPECT_EQ(pre.find("fxState( i_uv"), std::string::npos);
    EXPECT_EQ(state.find("fxPre( i_uv"), std::string::npos);
}

}  // namespace
