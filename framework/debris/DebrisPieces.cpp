/*
 * Owns the GPU state of the debris pieces: four one-row float textures, one texel per piece, and
 * an atlas of their textures, each as a ping-pong pair. Each frame, Simulate writes the stepped
 * state into the other copies. TextureNewPieces then reads those copies to fill the atlas and
 * flips every pair at once, so the two calls must come in that order. Current hands the drawing
 * the current copies, and Read and Write move whole states between the CPU and the textures.
 */
#include "framework/debris/DebrisPieces.h"

#include "ffglex/ScopedBindings.h"
#include "framework/TextureUnits.h"
#include "framework/debris/DebrisMaterial.h"
#include "framework/debris/DebrisPrograms.h"

namespace vyrfx {

bool DebrisPieces::Ensure() {
    // && stops the remaining stages from being made after a failure, and Release drops whatever
    // was already made.
    bool made = atlas.Ensure(kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8, true) != ffglex::Ensured::Failed;
    for (TargetPair& stage : stages)
        made = made && stage.Ensure(kPieces, 1, GL_RGBA32F, true) != ffglex::Ensured::Failed;
    if (!made)
        Release();
    return made;
}

bool DebrisPieces::Exists() const {
    bool exist = atlas.Exists();
    for (const TargetPair& stage : stages)
        exist = exist && stage.Exists();
    return exist;
}

void DebrisPieces::Release() {
    for (TargetPair& stage : stages)
        stage.Release();
    atlas.Release();
}

void DebrisPieces::Simulate(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& simulation, const DebrisStep& step) {
    // The clock and counter advance before the passes, so each frame gets a new seed; the first
    // frame uses counter 1.
    clock = AdvancePieceClock(clock, step.dt);
    ++frameCounter;
    const float seed = DebrisSeed(frameCounter);

    fxpass::TextureSet textures;
    // Stage textures sit on consecutive units starting at kDebrisFirstStateUnit; Current uses the
    // same layout.
    for (int stage = 0; stage < kStages; ++stage)
        textures.Add({kDebrisFirstStateUnit + static_cast<GLuint>(stage), stages[stage].Current().GetTexture()});
    textures.Add({kDebrisFrameUnit, step.frameTexture});
    textures.Add({kDebrisBodyUnit, step.bodyTexture});
    textures.Add({kDebrisFieldUnit, step.fieldTexture});
    textures.Add({kDebrisMotionUnit, step.motionTexture});
    // One pass per stage texture: every pass computes the same step and keeps its own four values.
    for (int stage = 0; stage < kStages; ++stage)
        fxpass::DrawPass(simulation, stages[stage].Other(), quad, textures, [&](ffglex::ShaderProgram& p) {
            const DebrisSimulationUniforms& u = p.Handles<DebrisSimulationUniforms>();
            u.useMotion.SetFloat(step.useMotion ? 1.0f : 0.0f);
            u.SendMaterial(*step.material, step.collide, step.ground);
            u.dt.SetFloat(step.dt);
            u.amount.SetFloat(step.amount);
            u.inertia.SetFloat(step.inertia);
            u.seed.SetFloat(seed);
            // The stage index is the only uniform that differs between the four passes.
            u.stage.SetFloat(static_cast<float>(stage));
            u.aspect.SetFloat(step.aspect);
        });
}

void DebrisPieces::TextureNewPieces(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& atlasProgram,
                                    GLuint frameTexture, float aspect) {
    // Reads stages 0 and 2 from the other copies Simulate just wrote, so this pass must follow
    // Simulate within the same frame.
    fxpass::DrawPass(atlasProgram, atlas.Other(), quad,
                     {{kDebrisFrameUnit, frameTexture},
                      {kDebrisAtlasUnit, atlas.Current().GetTexture()},
                      {kDebrisFirstStateUnit, stages[0].Other().GetTexture()},
                      {kDebrisFirstStateUnit + 2, stages[2].Other().GetTexture()}},
                     [aspect](ffglex::ShaderProgram& p) { p.Handles<DebrisAtlasUniforms>().aspect.SetFloat(aspect); });
    // Flipping every pair together keeps index i of one copy set matched with index i of the
    // others; without this flip the step's results would never become current.
    for (TargetPair& stage : stages)
        stage.Flip();
    atlas.Flip();
}

fxpass::TextureSet DebrisPieces::Current() const {
    fxpass::TextureSet textures;
    for (int stage = 0; stage < kStages; ++stage)
        textures.Add({kDebrisFirstStateUnit + static_cast<GLuint>(stage), stages[stage].Current().GetTexture()});
    textures.Add({kDebrisAtlasUnit, atlas.Current().GetTexture()});
    return textures;
}

std::vector<DebrisPiece> DebrisPieces::Read() const {
    if (!Exists())
        return {};
    std::vector<GLfloat> texels[kStages];
    for (int stage = 0; stage < kStages; ++stage) {
        // One RGBA float texel per piece fills the whole level-0 read, kPieces * 4 floats.
        texels[stage].resize(kPieces * 4);
        ffglex::Scoped2DTextureBinding binding(stages[stage].Current().GetTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels[stage].data());
    }
    std::vector<DebrisPiece> pieces;
    for (int i = 0; i < kPieces; ++i) {
        const GLfloat* s0 = &texels[0][i * 4];
        const GLfloat* s1 = &texels[1][i * 4];
        const GLfloat* s2 = &texels[2][i * 4];
        const GLfloat* s3 = &texels[3][i * 4];
        // Fields come out in the same stage order that Write packs them in.
        pieces.push_back({s0[0], s0[1], s0[2], s0[3], s1[0], s1[1], s1[2], s1[3], s2[0], s2[1], s2[2], s2[3], s3[0],
                          s3[1], s3[2], s3[3]});
    }
    return pieces;
}

void DebrisPieces::Write(const std::vector<DebrisPiece>& pieces) {
    // A missing target or a wrong piece count leaves the textures untouched, with no error.
    if (!Exists() || pieces.size() != static_cast<std::size_t>(kPieces))
        return;
    std::vector<GLfloat> texels[kStages];
    // Texels are appended in piece order, so piece i lands in texel i of every stage.
    for (const DebrisPiece& p : pieces) {
        const GLfloat values[kStages][4] = {{p.x, p.y, p.vx, p.vy},
                                            {p.life, p.gravity, p.angle, p.spin},
                                            {p.size, p.phaseSeed, p.spawned, p.lifeScale},
                                            {p.z, p.zVelocity, p.tilt, p.tiltSpeed}};
        for (int stage = 0; stage < kStages; ++stage)
            texels[stage].insert(texels[stage].end(), values[stage], values[stage] + 4);
    }
    for (int stage = 0; stage < kStages; ++stage) {
        ffglex::Scoped2DTextureBinding binding(stages[stage].Other().GetTexture());
        // Goes into the other copies, which the next flip in TextureNewPieces makes current.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, texels[stage].data());
    }
}

}  // namespace vyrfx
