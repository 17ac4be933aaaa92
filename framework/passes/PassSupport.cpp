#include "framework/passes/PassSupport.h"

#include "framework/passes/PassShaders.h"

namespace fxpass {

bool CompileFramework(ffglex::ShaderProgram& program, const char* fragmentSource) {
    return program.Compile(embedded::Fullscreen_vert_glsl, nullptr, fragmentSource);
}

}  // namespace fxpass
