#include "tools/fxrender/DemoClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fxrender {

namespace {

// Coverage of the wall: enough for the film look to show on it, low enough that a mask
// taken from alpha tells the figure (alpha 1) from the background.
constexpr float kWallAlpha = 0.55f;
constexpr float kFloorTop = 0.28f;  // picture heights from the bottom
constexpr float kFeetHeight = 0.1f;
constexpr float kFigureScale = 1.3f;
constexpr double kPi = 3.14159265358979323846;
// The figure's extent in its own frame (before kFigureScale), feet at 0.
constexpr float kFigureHalfWidth = 0.3f, kFigureBottom = -0.05f, kFigureTop = 0.65f;

struct Vec2 {
    float x, y;
};
using Colour = std::array<float, 3>;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0f;
}

// Smooth value noise, 0..1.
float Noise(float x, float y) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * sx;
    const float bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

float Capsule(Vec2 p, Vec2 a, Vec2 b, float radius) {
    const Vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-9f), 0.0f, 1.0f);
    return Length(pa - ba * h) - radius;
}

Vec2 Limb(Vec2 from, float angle, float length) {
    return from + Vec2{std::sin(angle), -std::cos(angle)} * length;
}

// Where the figure is, which way it faces (-1..1, through a side-on 0 while turning) and how
// far it has walked, over one period: walk right, stand, turn, walk left, stand, turn.
struct Pose {
    float x;
    float facing;
    float stride;  // walking phase in radians
    float swing;   // 0 standing .. 1 full walking swing
};

// Picture coordinates: picture heights from the left and from the bottom edge.
float PictureX(std::uint32_t column, std::uint32_t height) {
    return (static_cast<float>(column) + 0.5f) / static_cast<float>(height);
}
float PictureY(std::uint32_t row, std::uint32_t height) {
    return (static_cast<float>(height - row) - 0.5f) / static_cast<float>(height);
}

float Ease(float t) { return Smooth(0.0f, 1.0f, t); }

Pose PoseAt(double seconds) {
    constexpr float left = 0.45f, right = 1.25f, walk = 1.6f, stand = 0.6f, turn = 0.6f;
    constexpr float stepLength = 0.16f;
    float t = static_cast<float>(std::fmod(seconds, kDemoPeriod));
    if (t < 0)
        t += static_cast<float>(kDemoPeriod);
    const float legTime = walk + stand + turn;
    const bool back = t >= legTime;
    const float local = back ? t - legTime : t;
    const float from = back ? right : left, to = back ? left : right;
    const float direction = back ? -1.0f : 1.0f;
    Pose pose{};
    if (local < walk) {
        const float u = local / walk;
        pose.x = from + (to - from) * Ease(u);
        pose.swing = std::min(1.0f, 6.0f * u * (1.0f - u) * 1.2f);
        pose.facing = direction;
    } else {
        pose.x = to;
        pose.swing = 0.0f;
        const float u = std::clamp((local - walk - stand) / turn, 0.0f, 1.0f);
        pose.facing = direction * static_cast<float>(std::cos(kPi * Ease(u)));
    }
    pose.stride = std::fabs(pose.x - left) / stepLength * static_cast<float>(kPi);
    return pose;
}

Colour Mix(const Colour& a, const Colour& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Colour Scaled(const Colour& c, float s) { return {c[0] * s, c[1] * s, c[2] * s}; }

// Brick wall over a plank floor, straight colour: the still part of every frame.
Colour Background(float x, float y, float aspect) {
    Colour colour;
    if (y >= kFloorTop + 0.02f) {
        const float rowHeight = 0.065f, brickWidth = 0.16f, mortar = 0.007f;
        const int row = static_cast<int>(std::floor((y - kFloorTop) / rowHeight));
        const float offset = (row % 2) * brickWidth * 0.5f;
        const int column = static_cast<int>(std::floor((x + offset) / brickWidth));
        const float bx = x + offset - column * brickWidth, by = y - kFloorTop - row * rowHeight;
        const float edge = std::min(std::min(bx, brickWidth - bx), std::min(by, rowHeight - by));
        const float brick = Smooth(mortar * 0.5f, mortar, edge);
        const float shade = 0.8f + 0.35f * Hash(column, row) + 0.2f * (Noise(x * 24, y * 24) - 0.5f) +
                            0.12f * (Noise(x * 140, y * 140) - 0.5f);
        colour = Mix({0.62f, 0.60f, 0.55f}, Scaled({0.78f, 0.42f, 0.30f}, shade), brick);
        // A pool of light on the wall.
        const float lx = x - aspect * 0.5f, ly = y - 0.75f;
        colour = Scaled(colour, 0.7f + 0.45f * std::exp(-(lx * lx + ly * ly) * 2.5f));
    } else if (y >= kFloorTop) {
        colour = {0.16f, 0.12f, 0.10f};  // skirting board
    } else {
        const float plank = 0.045f;
        const int board = static_cast<int>(std::floor(y / plank));
        const float grain = 0.5f + 0.5f * std::sin(x * 55.0f + 7.0f * Noise(x * 6.0f, board * 3.1f));
        const float joint = Smooth(0.0f, 0.004f, y - board * plank);
        colour = Scaled({0.66f, 0.48f, 0.30f}, (0.75f + 0.2f * grain + 0.15f * Hash(board, 7)) * (0.5f + 0.5f * joint));
    }
    return colour;
}

// The figure's soft shadow on the floor: a factor on the floor's colour, from the squares of
// a floor pixel's offsets from the feet in units of the shadow's width and depth.
constexpr float kShadowWidth = 0.16f * kFigureScale, kShadowDepth = 0.03f;
float Shadow(float squaredX, float squaredY) { return 1.0f - 0.55f * std::exp(-(squaredX + squaredY)); }

struct Layer {
    float distance;  // signed distance to the part's outline, picture heights
    Colour colour;
};

// Parts cover nothing further than soft / kFigureScale outside their outline; a pixel more
// than this outside a piece's box gets kFar in place of its distance, which covers nothing
// either, so only the pieces near a pixel are measured.
constexpr float kReach = 0.01f, kFar = 1.0f;

bool Beyond(Vec2 p, Vec2 a, Vec2 b, float radius) {
    const float reach = radius + kReach;
    return p.x < std::min(a.x, b.x) - reach || p.x > std::max(a.x, b.x) + reach || p.y < std::min(a.y, b.y) - reach ||
           p.y > std::max(a.y, b.y) + reach;
}

// One piece of the figure's outline: a capsule from a to b, or a disc at a + b (measured as
// p - a - b).
struct Piece {
    Vec2 a, b;
    float radius;
    bool disc;

    // The signed distance, or kFar beyond reach.
    float Near(Vec2 p) const {
        if (disc)
            return Beyond(p, a + b, a + b, radius) ? kFar : Length(p - a - b) - radius;
        return Beyond(p, a, b, radius) ? kFar : Capsule(p, a, b, radius);
    }
    // The signed distance everywhere: it changes by at most the distance moved.
    float Exact(Vec2 p) const { return disc ? Length(p - a - b) - radius : Capsule(p, a, b, radius); }
};

// The pieces: an arm (upper arm, forearm, palm) and a leg (thigh, shin, shoe) on each side,
// then the body and head.
enum : int { kUpperArm, kForearm, kPalm, kThigh, kShin, kShoe, kSidePieces };
enum : int { kTorso = 2 * kSidePieces, kCollar, kHead, kNose, kBrim, kCrown, kPieces };
using PieceSet = std::uint32_t;  // bit i: piece i
constexpr PieceSet kAllPieces = (PieceSet{1} << kPieces) - 1;

// The joints of one pose, in the figure's own frame: x forward, y up, feet at 0.
struct Skeleton {
    Vec2 hip, shoulder, head;
    Vec2 knee[2], foot[2], elbow[2], hand[2];  // [0] the far side, [1] the near side
    Vec2 lo, hi;  // a box outside which every piece is beyond reach
    std::array<Piece, kPieces> pieces;
};

Skeleton SkeletonOf(const Pose& pose) {
    const float bob = 0.008f * pose.swing * std::fabs(std::sin(pose.stride));
    Skeleton s{};
    s.hip = {0.0f, 0.24f + bob};
    s.shoulder = {0.015f, 0.39f + bob};
    s.head = s.shoulder + Vec2{0.012f, 0.075f};
    const float legSwing = 0.45f * pose.swing * std::sin(pose.stride);
    const float armSwing = 0.5f * pose.swing * std::sin(pose.stride);
    const float bend = 0.35f * pose.swing;
    for (int side = 0; side < 2; ++side) {
        const float leg = side ? legSwing : -legSwing;
        s.knee[side] = Limb(s.hip, leg, 0.12f);
        s.foot[side] = Limb(s.knee[side], leg - bend * std::max(0.0f, -leg) - 0.05f, 0.115f);
        const float arm = side ? armSwing : -armSwing;
        s.elbow[side] = Limb(s.shoulder, arm, 0.11f);
        s.hand[side] = Limb(s.elbow[side], arm + 0.3f + 0.3f * pose.swing, 0.1f);
        Piece* limbs = &s.pieces[side * kSidePieces];
        limbs[kUpperArm] = {s.shoulder, s.elbow[side], 0.024f, false};
        limbs[kForearm] = {s.elbow[side], s.hand[side], 0.02f, false};
        limbs[kPalm] = {s.hand[side], {0.0f, 0.0f}, 0.021f, true};
        limbs[kThigh] = {s.hip, s.knee[side], 0.032f, false};
        limbs[kShin] = {s.knee[side], s.foot[side], 0.026f, false};
        limbs[kShoe] = {s.foot[side], s.foot[side] + Vec2{0.045f, 0.0f}, 0.016f, false};
    }
    s.pieces[kTorso] = {s.hip + Vec2{0.0f, 0.02f}, s.shoulder, 0.055f, false};
    s.pieces[kCollar] = {s.shoulder + Vec2{0.025f, -0.005f}, s.shoulder + Vec2{0.03f, -0.09f}, 0.012f, false};
    s.pieces[kHead] = {s.head, {0.0f, 0.0f}, 0.046f, true};
    s.pieces[kNose] = {s.head, {0.047f, -0.004f}, 0.013f, true};
    s.pieces[kBrim] = {s.head + Vec2{-0.058f, 0.03f}, s.head + Vec2{0.058f, 0.03f}, 0.008f, false};
    s.pieces[kCrown] = {s.head, {0.0f, 0.03f}, 0.045f, true};
    // Every end point of a piece (shoe tips, collar, nose and hat included), grown by the
    // widest piece's radius and the reach.
    const Vec2 ends[] = {s.hip, s.shoulder, s.head, s.knee[0], s.knee[1], s.foot[0], s.foot[1],
                         s.foot[0] + Vec2{0.045f, 0.0f}, s.foot[1] + Vec2{0.045f, 0.0f}, s.elbow[0], s.elbow[1],
                         s.hand[0], s.hand[1], s.shoulder + Vec2{0.03f, -0.09f}, s.head + Vec2{0.047f, -0.004f},
                         s.head + Vec2{-0.058f, 0.03f}, s.head + Vec2{0.058f, 0.03f}};
    constexpr float grow = 0.055f + kReach + 0.001f;
    s.lo = s.hi = s.hip;
    for (const Vec2& end : ends) {
        s.lo = {std::min(s.lo.x, end.x - grow), std::min(s.lo.y, end.y - grow)};
        s.hi = {std::max(s.hi.x, end.x + grow), std::max(s.hi.y, end.y + grow)};
    }
    return s;
}

// The pieces whose distance at p is below `within`: the only ones that may cover a point up to
// `within` minus the soft edge away from p.
PieceSet PiecesNear(Vec2 p, const Skeleton& s, float within) {
    PieceSet near = 0;
    for (int i = 0; i < kPieces; ++i)
        if (s.pieces[i].Exact(p) < within)
            near |= PieceSet{1} << i;
    return near;
}

// The figure's parts at p, back to front. Pieces left out of `near` count as beyond reach:
// they must cover nothing at p.
void FigureParts(Vec2 p, const Skeleton& s, PieceSet near, std::array<Layer, 9>* parts) {
    std::array<float, kPieces> d;
    for (int i = 0; i < kPieces; ++i)
        d[i] = near >> i & 1 ? s.pieces[i].Near(p) : kFar;
    auto leg = [&](int side, float shade, Layer* layer) {
        const float* limb = &d[side * kSidePieces];
        const float trousers = std::min(limb[kThigh], limb[kShin]), shoe = limb[kShoe];
        *layer = {std::min(trousers, shoe),
                  shoe < trousers ? Colour{0.05f, 0.05f, 0.05f} : Scaled({0.52f, 0.47f, 0.40f}, shade)};
    };
    auto arm = [&](int side, float shade, Layer* layer) {
        const float* limb = &d[side * kSidePieces];
        const float sleeve = std::min(limb[kUpperArm], limb[kForearm]), palm = limb[kPalm];
        *layer = {std::min(sleeve, palm), palm < sleeve ? Colour{0.88f, 0.72f, 0.6f} : Scaled({0.30f, 0.33f, 0.45f}, shade)};
    };
    arm(0, 0.7f, &(*parts)[0]);
    leg(0, 0.7f, &(*parts)[1]);
    (*parts)[2] = {d[kTorso], {0.30f, 0.33f, 0.45f}};
    (*parts)[3] = {d[kCollar], {0.92f, 0.92f, 0.9f}};
    leg(1, 1.0f, &(*parts)[4]);
    (*parts)[5] = {std::min(d[kHead], d[kNose]), {0.9f, 0.74f, 0.62f}};
    (*parts)[6] = {d[kBrim], {0.08f, 0.08f, 0.09f}};
    (*parts)[7] = {std::max(d[kCrown], s.head.y + 0.03f - p.y), {0.1f, 0.1f, 0.11f}};
    arm(1, 1.0f, &(*parts)[8]);
}

// A colour channel 0..1 as a byte, rounded half away from zero like lround: a float and 0.5
// add exactly in double, so truncating the sum is that rounding.
std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(static_cast<double>(std::clamp(value, 0.0f, 1.0f) * 255.0f) + 0.5);
}

}  // namespace

DemoClip::DemoClip(std::uint32_t width, std::uint32_t height) : background(width, height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t column = 0; column < width; ++column) {
            const Colour colour = Background(PictureX(column, height), PictureY(row, height), aspect);
            std::uint8_t* pixel = &background.rgba[(static_cast<std::size_t>(row) * width + column) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = ToByte(colour[c]);
            pixel[3] = ToByte(kWallAlpha);
        }
    ToHostPicture(background, &hostBackground);
}

Image DemoClip::Frame(double seconds) const {
    Image image;
    Frame(seconds, &image);
    return image;
}

void DemoClip::Frame(double seconds, Image* frame) const {
    *frame = background;  // a frame of the same size keeps its storage
    std::uint8_t* const pixels = frame->rgba.data();
    const std::size_t width = frame->width;
    DrawFigure(seconds, [&](std::uint32_t row, std::uint32_t column, const hostkit::Rgba& straight) {
        std::copy(straight.begin(), straight.end(), pixels + (row * width + column) * 4);
    });
}

void DemoClip::HostFrame(double seconds, hostkit::Picture* picture) const {
    *picture = hostBackground;  // a picture of the same size keeps its storage
    std::uint8_t* const pixels = picture->rgba.data();
    const std::size_t width = picture->width, bottomRow = picture->height - 1;
    DrawFigure(seconds, [&](std::uint32_t row, std::uint32_t column, const hostkit::Rgba& straight) {
        std::uint8_t* pixel = pixels + ((bottomRow - row) * width + column) * 4;
        for (int c = 0; c < 3; ++c)
            pixel[c] = Premultiply(straight[c], straight[3]);
        pixel[3] = straight[3];
    });
}

template <typename Put>
void DemoClip::DrawFigure(double seconds, Put put) const {
    const std::uint32_t width = background.width, height = background.height;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Pose pose = PoseAt(seconds);
    // Walk along the middle of wide and narrow pictures alike.
    const float figureX = aspect * 0.5f + (pose.x - 0.85f) * std::min(1.0f, aspect / 1.78f);
    // Side-on halfway through a turn the figure is narrow, never gone.
    const float facing = std::copysign(0.3f + 0.7f * std::fabs(pose.facing), pose.facing);
    const float soft = 0.004f;  // the alpha edge, picture heights

    // Only the box around the figure and its shadow changes from frame to frame.
    const float halfWidth = std::max(kFigureHalfWidth * kFigureScale * std::fabs(facing), 3.0f * kShadowWidth);
    const float top = kFeetHeight + kFigureTop * kFigureScale;
    const float bottom = std::min(kFeetHeight + kFigureBottom * kFigureScale, kFeetHeight - 3.0f * kShadowDepth);
    const auto firstColumn = static_cast<std::uint32_t>(std::clamp((figureX - halfWidth) * height, 0.0f, float(width)));
    const auto endColumn = static_cast<std::uint32_t>(std::clamp((figureX + halfWidth) * height + 1, 0.0f, float(width)));
    const auto firstRow = static_cast<std::uint32_t>(std::clamp((1.0f - top) * height, 0.0f, float(height)));
    const auto endRow = static_cast<std::uint32_t>(std::clamp((1.0f - bottom) * height + 1, 0.0f, float(height)));

    const Skeleton skeleton = SkeletonOf(pose);
    // Within the box a pixel changes only where a part may cover it or the shadow darkens it
    // by a byte: per row, the columns of the figure's box and of the shadow's reach, with two
    // columns to spare for rounding. A shadow factor s darkens a colour byte c (at most 255)
    // to c s within float rounding (a few 1e-4), which rounds back to c while
    // 255 (1 - s) < 0.49, i.e. s > kUnchangedShadow; beyond kShadowReachSquared
    // (1 - 0.55 exp(-5.75) = 0.99825) it always is.
    const float figureLeft = std::max(-kFigureHalfWidth, skeleton.lo.x) * facing * kFigureScale;
    const float figureRight = std::min(kFigureHalfWidth, skeleton.hi.x) * facing * kFigureScale;
    const auto columnsFor = [&](float left, float right, std::uint32_t* from, std::uint32_t* to) {
        const float first = std::floor((figureX + std::min(left, right)) * height - 0.5f) - 2.0f;
        const float end = std::ceil((figureX + std::max(left, right)) * height - 0.5f) + 3.0f;
        *from = std::min(*from, static_cast<std::uint32_t>(std::clamp(first, float(firstColumn), float(endColumn))));
        *to = std::max(*to, static_cast<std::uint32_t>(std::clamp(end, float(firstColumn), float(endColumn))));
    };
    constexpr float kUnchangedShadow = 0.9981f, kShadowReachSquared = 5.75f;
    std::array<Layer, 9> parts{};
    // Square blocks of pixels measure only the pieces that may reach them: a piece's measure
    // changes by at most the distance moved, so one whose distance at the block's centre
    // exceeds half the block's diagonal and the soft edge covers none of its pixels, as a
    // piece beyond reach does. In the figure's frame a pixel is narrower the more the figure
    // faces sideways; blocks span about a limb's width.
    const float uncoveredFrom = soft / kFigureScale + 0.0005f;  // with rounding to spare
    const float pixelDiagonal = std::hypot(1.0f / (height * std::fabs(facing) * kFigureScale),
                                           1.0f / (height * kFigureScale));
    std::uint32_t block = 1;
    while (block < 16 && 2 * block * pixelDiagonal <= 0.016f)
        block *= 2;
    const float blockReach = 0.5f * block * pixelDiagonal + uncoveredFrom;
    // The pieces near each block of the current block row, found when a pixel first needs them.
    std::vector<PieceSet> blockPieces((endColumn - firstColumn) / block + 1);
    // What depends on the column alone, worked out once per column.
    struct Column {
        float localX;          // in the figure's frame
        float shadowSquaredX;  // see Shadow
        bool inFigure;         // within the figure's box sideways
    };
    std::vector<Column> columns(endColumn - firstColumn);
    for (std::uint32_t column = firstColumn; column < endColumn; ++column) {
        const float x = PictureX(column, height);
        const float localX = (x - figureX) / facing * (1.0f / kFigureScale);
        const float sx = (x - figureX) / kShadowWidth;
        columns[column - firstColumn] = {localX, sx * sx,
                                         std::fabs(localX) < kFigureHalfWidth && localX > skeleton.lo.x &&
                                             localX < skeleton.hi.x};
    }
    constexpr PieceSet kUnknown = ~kAllPieces;
    std::uint32_t blockRow = endRow;
    for (std::uint32_t row = firstRow; row < endRow; ++row) {
        const float y = PictureY(row, height);
        if ((row - firstRow) / block != blockRow) {
            blockRow = (row - firstRow) / block;
            std::fill(blockPieces.begin(), blockPieces.end(), kUnknown);
        }
        std::uint32_t from = endColumn, to = firstColumn;
        const float localY = (y - kFeetHeight) * (1.0f / kFigureScale);
        const bool rowInFigure = localY > kFigureBottom && localY < kFigureTop && localY > skeleton.lo.y &&
                                 localY < skeleton.hi.y;
        if (rowInFigure)
            columnsFor(figureLeft, figureRight, &from, &to);
        const float sy = (y - kFeetHeight) / kShadowDepth;
        const bool onFloor = y < kFloorTop;
        if (onFloor && sy * sy < kShadowReachSquared) {
            const float reach = kShadowWidth * std::sqrt(kShadowReachSquared - sy * sy);
            columnsFor(-reach, reach, &from, &to);
        }
        for (std::uint32_t column = from; column < to; ++column) {
            const Column& at = columns[column - firstColumn];
            float alpha = kWallAlpha;
            std::array<float, 9> coverage{};
            bool covered = false;
            if (rowInFigure && at.inFigure) {
                PieceSet& near = blockPieces[(column - firstColumn) / block];
                if (near == kUnknown) {
                    const float centreX = (firstColumn + (column - firstColumn) / block * block + 0.5f * block) / height;
                    const float centreY = (height - firstRow - blockRow * block - 0.5f * block) / height;
                    near = PiecesNear(Vec2{(centreX - figureX) / facing, centreY - kFeetHeight} * (1.0f / kFigureScale),
                                      skeleton, blockReach);
                }
                if (near) {
                    FigureParts({at.localX, localY}, skeleton, near, &parts);
                    for (std::size_t i = 0; i < parts.size(); ++i) {
                        coverage[i] = parts[i].distance >= kFar ? 0.0f : Smooth(soft, -soft, parts[i].distance * kFigureScale);
                        covered = covered || coverage[i] > 0.0f;
                    }
                }
            }
            float shadow = 1.0f;
            if (onFloor) {
                if (!covered && at.shadowSquaredX + sy * sy > kShadowReachSquared)
                    continue;
                shadow = Shadow(at.shadowSquaredX, sy * sy);
            }
            if (!covered && shadow > kUnchangedShadow)
                continue;  // straight colour * alpha / alpha is the wall's colour again
            const std::uint8_t* wall = &background.rgba[(static_cast<std::size_t>(row) * width + column) * 4];
            Colour premultiplied = Scaled({wall[0] / 255.0f, wall[1] / 255.0f, wall[2] / 255.0f}, shadow * kWallAlpha);
            for (std::size_t i = 0; covered && i < parts.size(); ++i) {
                if (coverage[i] <= 0.0f)
                    continue;
                // Rounded shading: darker towards each part's outline.
                const float shade = 0.6f + 0.4f * Smooth(0.0f, 0.03f, -parts[i].distance * kFigureScale);
                premultiplied = Mix(premultiplied, Scaled(parts[i].colour, shade), coverage[i]);
                alpha += (1.0f - alpha) * coverage[i];
            }
            put(row, column, hostkit::Rgba{ToByte(premultiplied[0] / alpha), ToByte(premultiplied[1] / alpha),
                                           ToByte(premultiplied[2] / alpha), ToByte(alpha)});
        }
    }
}

}  // namespace fxrender
