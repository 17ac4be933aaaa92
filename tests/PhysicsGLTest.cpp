// Body physics and inertia on a moving disc: the body velocity and spring displacement fields
// as the field probe shows them through the host path, the film effect riding the body, and
// the inertia prefilter, and the same ride at two output sizes. The physics pass itself against
// a CPU model of its solve, texel by texel, edges included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/passes/PhysicsPass.h"
#include "tests/FieldProbeHost.h"
#include "tests/TestHost.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using probe::ProbeHost;

// A white disc with a soft edge on a clear picture, premultiplied; centre and radius in pixels.
Picture Disc(std::uint32_t width, std::uint32_t height, float centreX, float centreY, float radius, float edge) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float d = std::hypot(x + 0.5f - centreX, y + 0.5f - centreY);
            const auto a = static_cast<std::uint8_t>(
                std::lround(255.0f * probe::Smoothstep(radius + edge / 2, radius - edge / 2, d)));
            picture.Set(x, y, {a, a, a, a});
        }
    return picture;
}

// Pictures 256 x 32 (fields 480 x 60), the disc 10 pixels in radius (about 19 field texels).
constexpr std::uint32_t kWidth = 256, kHeight = 32;
constexpr float kRadius = 10.0f, kEdge = 6.0f;

// The probe at that size, the body found by the mask of the input's alpha.
class DiscProbe : public ProbeHost {
public:
    DiscProbe() : ProbeHost(kWidth, kHeight) {
        if (Ready()) {
            Set("Scope", probe::kPerson);
            Set("Mask_Source", probe::kAlpha);
        }
    }
};

// The body velocity, in picture widths and heights per second, points the way the disc
// moves; where the flow is measured it is of the order of the disc's speed.
TEST(PhysicsGLTest, BodyVelocityPointsTheWayTheDiscMoves) {
    struct Case {
        float dx, dy;  // pixels per frame, at 60 frames per second
    };
    for (const Case& c : {Case{2.0f, 0.0f}, Case{-2.0f, 0.0f}, Case{0.0f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "moving " << c.dx << "," << c.dy << " pixels per frame");
        DiscProbe probe;
        ASSERT_TRUE(probe.Ready()) << probe.Error();
        probe.Show(probe::BodyVelocity, 0.25f, 0.5f);
        float x = 128.0f - 3 * c.dx, y = 16.0f - 3 * c.dy;
        Picture output;
        for (int frame = 0; frame < 7; ++frame, x += c.dx, y += c.dy)
            output = probe.Frame(Disc(kWidth, kHeight, x, y, kRadius, kEdge), frame / 60.0);
        x -= c.dx;
        y -= c.dy;

        // Along and across the motion, in units of the disc's speed.
        const float speed = c.dx != 0.0f ? std::fabs(c.dx) / kWidth * 60.0f : std::fabs(c.dy) / kHeight * 60.0f;
        const float ux = c.dx / std::fabs(c.dx + c.dy), uy = c.dy / std::fabs(c.dx + c.dy);
        float along = 0.0f, across = 0.0f, largest = 0.0f;
        int count = 0;
        for (std::uint32_t py = 0; py < kHeight; ++py)
            for (std::uint32_t px = 0; px < kWidth; ++px) {
                const float vx = probe.Value(output, px, py, 0), vy = probe.Value(output, px, py, 1);
                if (std::hypot(px + 0.5f - x, py + 0.5f - y) <= kRadius + kEdge / 2) {
                    along += (vx * ux + vy * uy) / speed;
                    across += (vx * uy - vy * ux) / speed;
                    ++count;
                }
                largest = std::max(largest, (vx * ux + vy * uy) / speed);
            }
        EXPECT_GT(along / count, 0.1f);
        EXPECT_LT(std::fabs(across), 0.05f * along);
        EXPECT_GT(largest, 0.5f);
        EXPECT_LT(largest, 2.0f);
    }
}

// A disc moving fast, pushed hard (Inertia 2), stops at once: the spring displacement lags and
// overshoots but never leaves +-0.08 in either component (it reaches the bound), and after
// two seconds of stillness (at 15 frames per second) body velocity and displacement are gone.
// The probe shows displacement and velocity on alternate frames.
TEST(PhysicsGLTest, AfterASuddenStopTheBodyComesToRestWithinTheDisplacementBound) {
    DiscProbe probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Inertia", 2.0f);
    float x = 100.0f, seconds = 0.0f;
    float largestDisplacement = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
        const bool moving = frame < 8;
        if (moving)
            x += 4.0f;
        seconds += moving ? 1.0f / 60.0f : 1.0f / 15.0f;
        const bool displacement = frame % 2 == 0;
        if (displacement)
            probe.Show(probe::Displacement, 5.0f, 0.5f);
        else
            probe.Show(probe::BodyVelocity, 0.25f, 0.5f);
        const Picture output = probe.Frame(Disc(kWidth, kHeight, x, 16.0f, kRadius, kEdge), seconds);
        float largest = 0.0f;
        for (std::uint32_t py = 0; py < kHeight; ++py)
            for (std::uint32_t px = 0; px < kWidth; ++px)
                for (int channel = 0; channel < 2; ++channel)
                    largest = std::max(largest, std::fabs(probe.Value(output, px, py, channel)));
        if (displacement) {
            EXPECT_LE(largest, 0.08f + probe.Step()) << "frame " << frame;
            largestDisplacement = std::max(largestDisplacement, largest);
        }
        if (frame >= 38) {
            EXPECT_LT(largest, displacement ? 0.004f : 0.03f)
                << (displacement ? "displacement" : "velocity") << " at rest";
        }
    }
    EXPECT_GT(largestDisplacement, 0.07f);
}

// The film effect rides the body by the displacement times Inertia; at Inertia 0 it draws what
// it draws for a still body (with the look off: the input's luminance, here the disc itself)
// even while the displacement is large.
TEST(PhysicsGLTest, AtInertiaZeroTheFilmDoesNotRideTheBody) {
    probe::PluginHost film(testhost::FilmPlugin(), kWidth, kHeight);
    ASSERT_TRUE(film.Ready()) << film.Error();
    for (const char* look : {"Grain", "Scratches", "Flicker", "Vignette", "Contrast"})
        film.Set(look, 0.0f);
    film.Set("Scope", probe::kPerson);
    film.Set("Mask_Source", probe::kAlpha);
    film.Set("Edge_Smooth", 0.0f);
    film.Set("Inertia", 2.0f);

    auto differences = [](const Picture& output, const Picture& input) {
        int count = 0;
        for (std::size_t i = 0; i < input.rgba.size(); ++i)
            count += std::abs(output.rgba[i] - input.rgba[i]) > 1;
        return count;
    };
    float x = 100.0f;
    for (int frame = 0; frame < 10; ++frame, x += 3.0f) {
        const float inertia = frame == 8 ? 0.0f : 2.0f;
        film.Set("Inertia", inertia);
        const Picture input = Disc(kWidth, kHeight, x, 16.0f, kRadius, kEdge);
        const Picture output = film.Frame(input, frame / 60.0);
        if (inertia == 0.0f) {
            EXPECT_EQ(differences(output, input), 0) << "frame " << frame;
        } else if (frame >= 7) {
            EXPECT_GT(differences(output, input), 50) << "frame " << frame << ": riding the body";
        }
    }
}

// The displacement's disc average is rendered once per frame at field resolution and the main
// pass reads it from unit 15 at every output size. (Small outputs used to take the nine taps per
// pixel; the same value up to filtering, at several times the cost, so this test once compared
// the two routes and now compares two output sizes on the one route.) The prefiltered field is
// the CPU's nine-tap average of the displacement, and an effect riding the body draws the same
// picture at both sizes. Two instances see the same frames, one at 5120 x 800 and one at
// 2560 x 400 (fields 480 x 75 for both); the host's framebuffer shows the same middle part of
// the picture for both.
TEST(PhysicsGLTest, ThePrefilteredRideIsTheSameAtEveryOutputSize) {
    const std::uint32_t width = 512, height = 80;
    const float radius = 20.0f, edge = 24.0f;
    testhost::Bench bench;
    ASSERT_TRUE(bench.Start(1024, 400, Disc(width, height, 240.0f, 40.0f, radius, edge)));
    const FFGLViewportStruct recorded{0, 0, 5120, 800};
    testhost::TestEffect big("void main() { fragColor = srcPM( fxUV / maxUV ); }\n");
    testhost::TestEffect small("void main() { fragColor = srcPM( fxUV / maxUV ); }\n");
    for (testhost::TestEffect* effect : {&big, &small}) {
        ASSERT_EQ(bench.Init(*effect, recorded), FF_SUCCESS);
        effect->Set("Scope", probe::kPerson);
        effect->Set("Edge_Smooth", 0.0f);
        effect->Set("Inertia", 1.0f);
    }
    Picture bigOutput, smallOutput;
    float x = 240.0f;
    for (int frame = 0; frame < 6; ++frame, x += 3.0f) {
        ASSERT_TRUE(bench.input.Update(Disc(width, height, x, 40.0f, radius, edge)));
        // The two instances share one linked program: its uniforms are read between their frames.
        ASSERT_EQ(bench.Frame(big, {-2048, -200, 5120, 800}, frame / 60.0), FF_SUCCESS);
        bigOutput = bench.output.ReadPixels();
        ASSERT_EQ(bench.Frame(small, {-1024, -100, 2560, 400}, frame / 60.0), FF_SUCCESS);
        smallOutput = bench.output.ReadPixels();
    }
    EXPECT_EQ(big.inertiaFieldAtDraw, static_cast<GLint>(big.InertiaTarget().GetTexture()));
    EXPECT_EQ(small.inertiaFieldAtDraw, static_cast<GLint>(small.InertiaTarget().GetTexture()));

    // The prefiltered field against the nine taps on the CPU, circular on screen: x offsets
    // scaled by the viewport's height / width.
    const std::vector<float> body = testhost::ReadTexels(big.Body());
    const std::vector<float> prefiltered = testhost::ReadTexels(big.InertiaTarget());
    const int fieldWidth = big.Body().GetWidth(), fieldHeight = big.Body().GetHeight();
    ASSERT_EQ(fieldHeight, 75);
    probe::Grid displacement[2] = {probe::Grid(fieldWidth, fieldHeight), probe::Grid(fieldWidth, fieldHeight)};
    float largest = 0.0f;
    for (int i = 0; i < fieldWidth * fieldHeight; ++i)
        for (int c = 0; c < 2; ++c) {
            displacement[c].values[i] = body[i * 4 + 2 + c];
            largest = std::max(largest, std::fabs(body[i * 4 + 2 + c]));
        }
    EXPECT_GT(largest, 0.02f) << "the body moved the spring";
    const float aspect = 800.0f / 5120.0f;
    int mismatches = 0;
    for (int j = 0; j < fieldHeight; ++j)
        for (int i = 0; i < fieldWidth; ++i) {
            const float u = (i + 0.5f) / fieldWidth, v = (j + 0.5f) / fieldHeight;
            float sum[2] = {0.0f, 0.0f}, total = 0.0f;
            for (int k = 0; k < 9; ++k) {
                const float angle = 2.39996f * k, r = k == 0 ? 0.0f : 0.04f * std::sqrt(k / 8.0f);
                const float w = k == 0 ? 2.0f : 1.0f;
                const float su = std::clamp(u + std::cos(angle) * r * aspect, 0.0f, 1.0f);
                const float sv = std::clamp(v + std::sin(angle) * r, 0.0f, 1.0f);
                for (int c = 0; c < 2; ++c)
                    sum[c] += displacement[c].Sample(su, sv) * w;
                total += w;
            }
            const float* texel = &prefiltered[(static_cast<std::size_t>(j) * fieldWidth + i) * 4];
            const bool same = std::fabs(texel[0] - sum[0] / total) < 3e-4f &&
                              std::fabs(texel[1] - sum[1] / total) < 3e-4f && texel[2] == 0.0f && texel[3] == 1.0f;
            if (!same && ++mismatches < 5)
                ADD_FAILURE() << "texel " << i << "," << j << ": (" << texel[0] << "," << texel[1] << "," << texel[2]
                              << "," << texel[3] << ") vs (" << sum[0] / total << "," << sum[1] / total << ",0,1)";
        }
    EXPECT_EQ(mismatches, 0);

    // Each pixel of the smaller output lies between four pixels of the larger one.
    const probe::Grid unshifted[3] = {probe::ChannelGrid(Disc(width, height, x - 3.0f, 40.0f, radius, edge), 0),
                                      probe::ChannelGrid(Disc(width, height, x - 3.0f, 40.0f, radius, edge), 1),
                                      probe::ChannelGrid(Disc(width, height, x - 3.0f, 40.0f, radius, edge), 2)};
    int rideDifferences = 0;
    mismatches = 0;
    for (std::uint32_t y = 0; y < 200; ++y)
        for (std::uint32_t px = 0; px < 512; ++px)
            for (int c = 0; c < 4; ++c) {
                int quad = 0;
                for (std::uint32_t k = 0; k < 4; ++k)
                    quad += bigOutput.At(2 * px + k % 2, 2 * y + k / 2)[c];
                const float near = quad / 4.0f;
                if (std::fabs(smallOutput.At(px, y)[c] - near) > 4.0f && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << px << "," << y << " channel " << c << ": "
                                  << +smallOutput.At(px, y)[c] << " vs " << near;
                if (c < 3) {
                    const float u = (px + 1024 + 0.5f) / 2560.0f, v = (y + 100 + 0.5f) / 400.0f;
                    rideDifferences += std::fabs(smallOutput.At(px, y)[c] - 255.0f * unshifted[c].Sample(u, v)) > 20.0f;
                }
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(rideDifferences, 100) << "the picture rides the body";
    big.DeInitGL();
    small.DeInitGL();
}


// The physics solve on the CPU, from its definition: every signal sample is a linear-filtered,
// clamp-to-edge read of the field, so a window tap beyond the field's edge reads the edge
// texel's signal from both sides and has no gradient across that edge.
struct PhysicsModel {
    probe::Grid soft, luma;              // this frame's mask field, g and a
    probe::Grid velocityX, velocityY;    // previous body velocity
    probe::Grid displacementX, displacementY;
    probe::Grid springX, springY;        // previous spring velocity
    probe::Grid previousSoft, previousLuma;  // the signal's parts one frame ago
    float dt = 1.0f / 60.0f, warm = 1.0f, inertia = 1.0f;

    PhysicsModel(int width, int height)
        : soft(width, height), luma(width, height), velocityX(width, height), velocityY(width, height),
          displacementX(width, height), displacementY(width, height), springX(width, height),
          springY(width, height), previousSoft(width, height), previousLuma(width, height) {}

    // The spring target's and the body target's texel (x, y).
    void Solve(int x, int y, float spring[4], float body[4]) const {
        const int width = soft.width, height = soft.height;
        const double ex = 1.0 / width, ey = 1.0 / height;
        const double u = (x + 0.5) * ex, v = (y + 0.5) * ey;
        const auto signal = [&](double su, double sv) {
            return 0.75 * soft.Sample(static_cast<float>(su), static_cast<float>(sv)) +
                   0.25 * luma.Sample(static_cast<float>(su), static_cast<float>(sv));
        };
        double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) {
                const double qu = u + i * ex * 1.5, qv = v + j * ey * 1.5;
                const double gx = (signal(qu + ex, qv) - signal(qu - ex, qv)) / (2 * ex);
                const double gy = (signal(qu, qv + ey) - signal(qu, qv - ey)) / (2 * ey);
                const double before = 0.75 * previousSoft.Sample(static_cast<float>(qu), static_cast<float>(qv)) +
                                      0.25 * previousLuma.Sample(static_cast<float>(qu), static_cast<float>(qv));
                const double t = (signal(qu, qv) - before) / dt;
                const double w = std::exp(-(i * i + j * j) * 0.25);
                sxx += gx * gx * w;
                sxy += gx * gy * w;
                syy += gy * gy * w;
                sxt += gx * t * w;
                syt += gy * t * w;
            }
        const double tr = sxx + syy, lambda = 0.02 * tr + 0.001;
        const double det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
        double vn[2] = {-((syy + lambda) * sxt - sxy * syt) / std::max(det, 1e-6),
                        -((sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6)};
        for (double& c : vn)
            c = std::clamp(c, -4.0, 4.0);
        const double noise = probe::Smoothstep(0.03f, 0.09f, static_cast<float>(std::hypot(vn[0], vn[1])));
        const double trust = probe::Smoothstep(20.0f, 200.0f, static_cast<float>(tr)) * warm;

        double neighbour[2] = {0, 0}, neighbourWeight = 0;
        for (int k = 0; k < 8; ++k) {
            const double a = 6.2831853 * k / 8.0;
            const auto qu = static_cast<float>(u + std::cos(a) * ex * 2.5), qv = static_cast<float>(v + std::sin(a) * ey * 2.5);
            const double m = 0.3 + soft.Sample(qu, qv);
            neighbour[0] += m * velocityX.Sample(qu, qv);
            neighbour[1] += m * velocityY.Sample(qu, qv);
            neighbourWeight += m;
        }
        const double inside = probe::Smoothstep(0.3f, 0.7f, soft.At(x, y));
        const double keep = std::exp(-dt * (4.0 + (1.5 - 4.0) * inside));
        const double previous[2] = {velocityX.At(x, y), velocityY.At(x, y)};
        const double displaced[2] = {displacementX.At(x, y), displacementY.At(x, y)};
        const double springing[2] = {springX.At(x, y), springY.At(x, y)};
        const double k = 101.0, c = 2.0 * 0.35 * std::sqrt(k);
        for (int axis = 0; axis < 2; ++axis) {
            const double kept = (neighbour[axis] / neighbourWeight * 0.65 + previous[axis] * 0.35) * keep;
            const double velocity = (kept + (vn[axis] * noise - kept) * 0.6 * trust) * warm;
            const double acceleration = std::clamp((velocity - previous[axis]) / dt, -6.0, 6.0);
            const double springVelocity =
                springing[axis] + (-k * displaced[axis] - c * springing[axis] - acceleration * 3.0 * inertia) * dt;
            const double displacement = std::clamp(displaced[axis] + springVelocity * dt, -0.08, 0.08);
            spring[axis] = static_cast<float>(springVelocity * warm);
            body[axis] = static_cast<float>(velocity);
            body[2 + axis] = static_cast<float>(displacement * warm);
        }
        spring[2] = soft.At(x, y);
        spring[3] = luma.At(x, y);
    }
};

// A field target holding the given texels (rows bottom-up, RGBA), in the field's own format.
bool MakeFieldTarget(ffglex::RenderTarget& target, int width, int height, const std::vector<float>& texels) {
    if (!target.Create(width, height, GL_RGBA16F))
        return false;
    hostkit::ScopedGLState keep;
    glBindTexture(GL_TEXTURE_2D, target.GetTexture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    return true;
}

// The physics pass on a field with structure everywhere (a signal that moved since the last
// frame, a body already moving and displaced) against the CPU model, texel by texel. The
// window reaches three texels past the field's edges, so the outer three columns and rows are
// where a wrong rule beyond the edge shows; they are named apart in the failures.
TEST(PhysicsGLTest, ThePhysicsPassSolvesAsTheModelUpToTheFieldsEdges) {
    constexpr int kFieldWidth = 48, kFieldHeight = 32;
    hostkit::EglContext context;
    ASSERT_TRUE(context.Create()) << context.error();
    ASSERT_TRUE(ffglex::EnsureGLLoaded());
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    PhysicsPass pass;
    ASSERT_TRUE(pass.Compile());

    // Smooth patterns in texel coordinates; the signal shifted by 0.3 texels since the last frame.
    const auto softAt = [](double x, double y) { return 0.5 + 0.35 * std::sin(0.9 * x + 0.4 * y); };
    const auto lumaAt = [](double x, double y) { return 0.5 + 0.3 * std::cos(0.6 * y - 0.5 * x); };
    std::vector<float> field, body, spring;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            for (double value : {0.0, softAt(x, y), 0.0, lumaAt(x, y)})
                field.push_back(static_cast<float>(value));
            for (double value : {0.5 * std::sin(0.2 * x), 0.3 * std::cos(0.25 * y), 0.02 * std::cos(0.3 * x),
                                 -0.03 * std::sin(0.2 * y)})
                body.push_back(static_cast<float>(value));
            for (double value : {0.1 * std::sin(0.3 * y), -0.1 * std::cos(0.2 * x), softAt(x - 0.3, y),
                                 lumaAt(x - 0.3, y)})
                spring.push_back(static_cast<float>(value));
        }
    TargetPair fieldPair, bodyPair, springPair;
    for (TargetPair* pair : {&fieldPair, &bodyPair, &springPair})
        ASSERT_TRUE(pair->Other().Create(kFieldWidth, kFieldHeight, GL_RGBA16F));
    ASSERT_TRUE(MakeFieldTarget(fieldPair.Current(), kFieldWidth, kFieldHeight, field));
    ASSERT_TRUE(MakeFieldTarget(bodyPair.Current(), kFieldWidth, kFieldHeight, body));
    ASSERT_TRUE(MakeFieldTarget(springPair.Current(), kFieldWidth, kFieldHeight, spring));

    // The model reads the inputs as the targets hold them (half floats).
    PhysicsModel model(kFieldWidth, kFieldHeight);
    {
        const std::vector<float> f = testhost::ReadTexels(fieldPair.Current());
        const std::vector<float> b = testhost::ReadTexels(bodyPair.Current());
        const std::vector<float> s = testhost::ReadTexels(springPair.Current());
        for (std::size_t i = 0; i < model.soft.values.size(); ++i) {
            model.soft.values[i] = f[i * 4 + 1];
            model.luma.values[i] = f[i * 4 + 3];
            model.velocityX.values[i] = b[i * 4];
            model.velocityY.values[i] = b[i * 4 + 1];
            model.displacementX.values[i] = b[i * 4 + 2];
            model.displacementY.values[i] = b[i * 4 + 3];
            model.springX.values[i] = s[i * 4];
            model.springY.values[i] = s[i * 4 + 1];
            model.previousSoft.values[i] = s[i * 4 + 2];
            model.previousLuma.values[i] = s[i * 4 + 3];
        }
    }
    WarmUp warmed;
    warmed.counter = 0;
    PhysicsPass::Params params;
    params.dt = model.dt;
    params.inertia = model.inertia;
    pass.Run(quad, fieldPair, bodyPair, springPair, warmed, params);
    const std::vector<float> springOut = testhost::ReadTexels(springPair.Current());
    const std::vector<float> bodyOut = testhost::ReadTexels(bodyPair.Current());

    // Half-float outputs: a relative step of 1/1024, and the float solve's own rounding.
    const auto close = [](float got, float want) { return std::fabs(got - want) <= 2e-3f + 2e-3f * std::fabs(want); };
    int edgeMismatches = 0, innerMismatches = 0, strongTrust = 0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            float spring4[4], body4[4];
            model.Solve(x, y, spring4, body4);
            const std::size_t at = (static_cast<std::size_t>(y) * kFieldWidth + x) * 4;
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && close(springOut[at + c], spring4[c]) && close(bodyOut[at + c], body4[c]);
            const bool edge = std::min({x, y, kFieldWidth - 1 - x, kFieldHeight - 1 - y}) < 3;
            strongTrust += std::fabs(body4[0]) > 0.1f || std::fabs(body4[1]) > 0.1f;
            if (same)
                continue;
            if (++(edge ? edgeMismatches : innerMismatches) <= 4)
                ADD_FAILURE() << (edge ? "edge" : "inner") << " texel " << x << "," << y << ": spring (" << springOut[at]
                              << "," << springOut[at + 1] << ") body (" << bodyOut[at] << "," << bodyOut[at + 1] << ","
                              << bodyOut[at + 2] << "," << bodyOut[at + 3] << ") vs (" << spring4[0] << ","
                              << spring4[1] << ") (" << body4[0] << "," << body4[1] << "," << body4[2] << ","
                              << body4[3] << ")";
        }
    EXPECT_EQ(edgeMismatches, 0);
    EXPECT_EQ(innerMismatches, 0);
    EXPECT_GT(strongTrust, kFieldWidth * kFieldHeight / 4) << "the flow moves the body";
    pass.Release();
    quad.Release();
    for (TargetPair* pair : {&fieldPair, &bodyPair, &springPair})
        pair->Release();
}

}  // namespace
