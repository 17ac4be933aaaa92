// fxrender sweep: one moment of the input rendered once per value of a control, laid out on
// a labelled sheet, so what a control does can be seen at a glance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/FrameLoop.h"
#include "tools/fxrender/FrameSource.h"
#include "tools/fxrender/Parameters.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/Placement.h"
#include "tools/fxrender/PluginSession.h"
#include "tools/fxrender/Progress.h"
#include "tools/fxrender/SheetDrawing.h"

namespace fxrender {

namespace {

// When no size is given, cells are this wide and their height follows the input's display aspect.
constexpr std::uint32_t kDefaultCellWidth = 320;
constexpr std::uint32_t kStandardSteps = 5;
// Frames per tile when debris is found to be on and no strip length was asked for.
constexpr std::uint32_t kDebrisStrip = 3;
// Seconds into the input that are rendered when --at is negative, that is, not given.
constexpr double kDefaultMoment = 1.0;
// Frames of a strip are this far apart, so pieces visibly move from one to the next.
constexpr double kStripSeconds = 0.125;
// kMargin borders the sheet, kGap separates frames within a tile, kTileGap separates tiles, and
// kSheetWidth is the width that automatic column counts aim for.
constexpr std::uint32_t kMargin = 10;
constexpr std::uint32_t kGap = 6;
constexpr std::uint32_t kTileGap = 14;
constexpr std::uint32_t kSheetWidth = 1000;

// One value to render, paired with the text shown above its tile.
struct SweepValue {
    ParameterSetting setting;
    std::string label;
};

// The values asked for, or every label of an option, or evenly spaced steps.
bool ChooseValues(const SweepOptions& options, const ParameterInfo& parameter,
                  const std::vector<ParameterInfo>& parameters, std::vector<SweepValue>* values,
                  std::string* error) {
    if (parameter.IsText()) {
        *error = parameter.name + " is a text parameter; sweep takes number and option controls";
        return false;
    }
    std::vector<std::string> requested = options.values;
    if (requested.empty()) {
        const bool option = parameter.type == FF_TYPE_OPTION;
        // Explicit --steps wins, else one step per option label, else five steps; five steps over
        // 0 to 10 give at = 0, 0.25, 0.5, 0.75, 1 and the values 0, 2.5, 5, 7.5, 10.
        const std::size_t count = options.steps ? options.steps : option ? parameter.labels.size() : kStandardSteps;
        for (std::size_t i = 0; i < count; ++i) {
            const double at = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
            if (option) {
                // With 3 labels and 5 steps, lround of 0, 0.5, 1, 1.5, 2 picks indices 0, 1, 1, 2,
                // 2; the check below drops only adjacent repeats, leaving labels 0, 1, 2.
                const std::size_t index = static_cast<std::size_t>(
                    std::lround(at * static_cast<double>(parameter.labels.size() - 1)));
                if (requested.empty() || requested.back() != parameter.labels[index])
                    requested.push_back(parameter.labels[index]);
            } else {
                requested.push_back(Shown(parameter.minimum + (parameter.maximum - parameter.minimum) * at));
            }
        }
    }
    for (const std::string& text : requested) {
        SweepValue value;
        // Each value goes through the same "name=value" parsing as a command-line setting, so
        // labels and numbers are checked and converted the same way.
        if (!ResolveSetting(parameter.name + "=" + text, parameters, &value.setting, error))
            return false;
        // A ramp would vary the value over time, so it is rejected.
        if (value.setting.ramp) {
            *error = "--values takes single values, not the ramp \"" + text + "\"";
            return false;
        }
        const float sent = value.setting.from;
        // The label comes from the value actually sent: an option's from is the index into its
        // labels, and a number is re-shown from the float so any rounding is visible.
        value.label = parameter.type == FF_TYPE_OPTION ? parameter.labels[static_cast<std::size_t>(sent)]
                                                       : Shown(static_cast<double>(sent));
        values->push_back(value);
    }
    return true;
}

// Debris pieces live only while bodies move: with the product's debris on, each value
// shows a short strip of frames instead of a single one.
bool DebrisOn(const std::vector<ParameterInfo>& parameters, const std::vector<ParameterSetting>& settings,
              const SweepValue& value) {
    // A parameter's effective value: its default, replaced by any fixed setting's value at 1.0,
    // replaced again by the swept value; false when the plug-in has no parameter of that name.
    const auto valueOf = [&](const std::string& name, float* result) {
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [&](const ParameterInfo& p) { return p.name == name; });
        if (found == parameters.end())
            return false;
        *result = found->defaultValue;
        for (const ParameterSetting& setting : settings)
            if (setting.parameter == &*found)
                *result = setting.ValueAt(1.0);
        if (value.setting.parameter == &*found)
            *result = value.setting.from;
        return true;
    };
    float material = 0.0f, debris = 0.0f;
    // Debris counts as on only when Material rounds to non-zero and Debris exceeds 0.001; if
    // either parameter is missing it is off.
    return valueOf("Material", &material) && valueOf("Debris", &debris) && std::lround(material) != 0 &&
           debris > 0.001f;
}

// A labelled group of frames; ComposeSheet expects every tile to have the same frame count and
// frame size.
struct Tile {
    std::string label;
    std::vector<Image> frames;
};

Image ComposeSheet(const std::string& title, const std::string& subtitle, const std::vector<Tile>& tiles,
                   std::uint32_t columnsAsked) {
    // The first tile's first frame sets every cell's size and the strip length, so tiles must be
    // non-empty and each must hold at least one frame.
    const std::uint32_t cellWidth = tiles[0].frames[0].width, cellHeight = tiles[0].frames[0].height;
    const auto strip = static_cast<std::uint32_t>(tiles[0].frames.size());
    const std::uint32_t tileWidth = strip * cellWidth + (strip - 1) * kGap;
    const auto count = static_cast<std::uint32_t>(tiles.size());
    std::uint32_t columns = columnsAsked;
    if (columns == 0) {
        // As many as fit the sheet width, then spread evenly over the rows needed.
        const std::uint32_t fitting = std::max<std::uint32_t>(1, (kSheetWidth + kTileGap) / (tileWidth + kTileGap));
        const std::uint32_t rows = (count + fitting - 1) / fitting;
        columns = (count + rows - 1) / rows;
    }
    // An asked count above the number of tiles is cut back, so empty columns do not widen the
    // sheet.
    columns = std::min(columns, count);
    const std::uint32_t rows = (count + columns - 1) / columns;
    // Labels in the large font when every one fits its tile.
    int scale = 2;
    // One label too wide for its tile at scale 2 drops every label to scale 1, so the labels stay
    // uniform.
    for (const Tile& tile : tiles)
        if (TextWidth(tile.label, 2) > tileWidth)
            scale = 1;
    const std::uint32_t labelHeight = kTextLineHeight * static_cast<std::uint32_t>(scale) + 2;
    const std::uint32_t tileHeight = labelHeight + cellHeight;
    // Room for a title at scale 2 (two lines), a subtitle at scale 1 (one line) and 10 pixels of
    // padding: 46 pixels.
    const std::uint32_t header = kTextLineHeight * 2 + kTextLineHeight + 10;
    // The sheet is at least wide enough for the title and the subtitle, even when there are few
    // tiles.
    const std::uint32_t width = std::max(kMargin * 2 + columns * tileWidth + (columns - 1) * kTileGap,
                                         kMargin * 2 + std::max(TextWidth(title, 2), TextWidth(subtitle, 1)));
    Image sheet = BlankSheet(width, kMargin * 2 + header + rows * tileHeight + (rows - 1) * kTileGap);
    DrawText(title, kMargin, kMargin, 2, &sheet);
    DrawText(subtitle, kMargin, kMargin + kTextLineHeight * 2 + 4, 1, &sheet);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Tiles fill rows left to right, then top to bottom.
        const std::uint32_t left = kMargin + (i % columns) * (tileWidth + kTileGap);
        const std::uint32_t top = kMargin + header + (i / columns) * (tileHeight + kTileGap);
        DrawText(tiles[i].label, left, top, scale, &sheet);
        for (std::uint32_t j = 0; j < tiles[i].frames.size(); ++j)
            Paste(tiles[i].frames[j], left + j * (cellWidth + kGap), top + labelHeight, &sheet);
    }
    return sheet;
}

// One value's frames: the stretch of input read once, its shown frames kept as thumbnails.
class SweepPlan : public FramePlan {
public:
    // The plan keeps references to inputs, shown, placement, progress and done, which must outlive
    // it; done is shared by every value's plan, so progress counts across the whole sweep.
    SweepPlan(const std::vector<hostkit::Picture>& inputs, std::uint64_t first, const std::set<std::uint64_t>& shown,
              double fps, const Placement& placement, FrameSize size, Progress& progress, std::uint64_t& done)
        : inputs(inputs), first(first), shown(shown), fps(fps), placement(placement), size(size), progress(progress),
          done(done) {}

    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        // Frame numbers here are relative to first, so inputs[0] holds input frame first.
        if (session.Host().UploadInput(inputs[frame]))
            return true;
        *error = session.Host().Error();
        return false;
    }
    // The host is given the absolute time of the frame, so the plug-in sees the same times as in a
    // render from the start.
    double HostSeconds(std::uint64_t frame) const override { return static_cast<double>(first + frame) / fps; }
    bool Finish(std::uint64_t frame, double, PluginSession& session, std::string*) override {
        // Only the shown frames are kept; the lead-in frames are still rendered so motion and
        // debris can build up before them.
        if (shown.count(first + frame))
            frames.push_back(Thumbnail(PlaceOutput(session.Host().ReadOutput(), placement), size.width, size.height));
        progress.Update(++done);
        return true;
    }

    std::vector<Image> frames;

private:
    const std::vector<hostkit::Picture>& inputs;
    const std::uint64_t first;
    const std::set<std::uint64_t>& shown;
    const double fps;
    const Placement& placement;
    const FrameSize size;
    Progress& progress;
    std::uint64_t& done;
};

}  // namespace

// Checks the output type, opens the input and sizes the cells, resolves the swept control and its
// values, reads the needed stretch of input once, renders it with a fresh plug-in instance per
// value, and writes the composed sheet through a PendingFile. Returns 0 on success, otherwise the
// result of Fail or FailInterrupted.
int RunSweep(const SweepOptions& options) {
    std::string error;
    const std::string extension = LowerExtension(options.output);
    const bool jpeg = extension == "jpg" || extension == "jpeg";
    if (!jpeg && extension != "png")
        return Fail("a sweep sheet is a .png or a .jpg, not " + options.output);

    // The demo clip is drawn at the frame size; other inputs are measured first.
    const FrameSize demoSize = options.size.width ? options.size : FrameSize{kDefaultCellWidth, kDefaultCellWidth * 9 / 16};
    std::unique_ptr<FrameSource> source = OpenFrameSource(options.input, demoSize.width, demoSize.height, &error);
    if (!source)
        return Fail(error);
    FrameSize size = options.size;
    if (!size.width) {
        size.width = kDefaultCellWidth;
        // A 1920x1080 display gives lround(320*1080/1920) = 180; the max keeps the height at least
        // one pixel.
        size.height = std::max<std::uint32_t>(
            1, static_cast<std::uint32_t>(
                   std::lround(double(kDefaultCellWidth) * source->DisplayHeight() / source->DisplayWidth())));
    }
    const Placement placement =
        PlaceInput(options.fit, source->Width(), source->Height(), source->Aspect(), size.width, size.height);
    const double fps = source->PlaybackRate(options.fps).Value();
    const std::uint64_t available = source->FramesAt(fps);
    // At 25 fps, --at 2 gives frame 50. Only the default moment is pulled back to the last
    // available frame; an explicit --at past the end is an error below.
    auto last = static_cast<std::uint64_t>(std::llround((options.at < 0.0 ? kDefaultMoment : options.at) * fps));
    if (options.at < 0.0 && available > 0)
        last = std::min(last, available - 1);
    if (available > 0 && last >= available)
        return Fail("--at " + Shown(options.at) + " s is past the end of " + options.input + " (" +
                    std::to_string(available) + " frames at " + Shown(fps) + " fps)");

    // The sheet is written to a temporary path and committed only after a successful save, so
    // failures and interruptions leave no partial sheet at the output path.
    PendingFile sheetFile;
    if (!RefuseInputFile(source->Files(), options.input, "--output", options.output, "sheet", &error) ||
        !CheckFrameMemory(size.width, size.height, &error) || !sheetFile.Create(options.output, &error))
        return Fail(error);
    const std::string pluginPath = ChosenPlugin(options.plugin);
    PluginSession session;
    if (!session.Load(pluginPath, &error, PluginSession::Compiling::Serially) || !session.CheckIsEffect(&error) ||
        !session.Instantiate(size.width, size.height, placement.viewport, &error))
        return Fail(error);
    const std::vector<ParameterInfo>& parameters = session.ReadParameterList();
    const ParameterInfo* swept = nullptr;
    std::vector<SettingRequest> requests;
    std::vector<ParameterSetting> settings;
    std::vector<SweepValue> values;
    if (!FindParameter(options.parameter, parameters, &swept, &error) ||
        !LookThenSettings(options.look, options.settings, &requests, &error) ||
        !ResolveSettings(requests, parameters, &settings, &error) ||
        !ChooseValues(options, *swept, parameters, &values, &error))
        return Fail(error);
    // The swept control is dropped from the fixed settings, so only the swept value drives it.
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [&](const ParameterSetting& s) { return s.parameter == swept; }),
                   settings.end());

    // A strip of 0 means automatic: three frames if any value turns debris on, otherwise one.
    std::uint32_t strip = static_cast<std::uint32_t>(options.strip);
    if (strip == 0)
        strip = std::any_of(values.begin(), values.end(),
                            [&](const SweepValue& v) { return DebrisOn(parameters, settings, v); })
                    ? kDebrisStrip
                    : 1;
    // At 25 fps, 0.125*25 rounds to 3 frames apart; the minimum of 1 keeps frames distinct at low
    // rates.
    const auto spacing = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(kStripSeconds * fps)));
    std::set<std::uint64_t> shown;
    for (std::uint32_t j = 0; j < strip; ++j)
        shown.insert(last >= j * spacing ? last - j * spacing : 0);
    const std::uint64_t leadFrames = static_cast<std::uint64_t>(std::llround(options.lead * fps));
    // Rendering starts at the earlier of the first shown frame and lead seconds before last,
    // giving the plug-in a run-up.
    const std::uint64_t first = std::min(*shown.begin(), last >= leadFrames ? last - leadFrames : 0);

    // The stretch of input, read once for every value.
    std::vector<hostkit::Picture> inputs;
    Tile inputTile{"input", {}};
    Image frame;
    // Frames are read in order from the start; those before first are read and dropped.
    for (std::uint64_t i = 0; i <= last; ++i) {
        if (!source->Next(static_cast<double>(i) / fps, &frame, &error))
            return Fail(error);
        if (i < first)
            continue;
        // Each input frame is cropped by the placement once and kept for all the values. Shown
        // input frames are thumbnailed as output would be placed, so the input tile lines up with
        // the others.
        inputs.push_back(ToHostPicture(CropInput(frame, placement)));
        if (shown.count(i))
            inputTile.frames.push_back(
                Thumbnail(PlaceInputLikeOutput(inputs.back(), placement), size.width, size.height));
    }

    hostkit::Host& host = session.Host();
    const std::string title = swept->displayName.empty() ? swept->name : swept->displayName;
    std::vector<Tile> tiles = {inputTile};
    // The total is one step per value for each input frame in the stretch.
    Progress progress(values.size() * inputs.size());
    std::uint64_t done = 0;
    for (const SweepValue& value : values) {
        // A fresh instance for each value: no value inherits another's motion, debris or history.
        if (tiles.size() > 1 && (!host.Deinstantiate() ||
                                 !session.Instantiate(size.width, size.height, placement.viewport, &error)))
            return Fail(host.Error().empty() ? error : host.Error());
        // The schedule covers the stretch; it gets the fixed settings first, then the swept value.
        ParameterSchedule schedule(inputs.size());
        schedule.Add(settings);
        schedule.Add(value.setting);
        SweepPlan plan(inputs, first, shown, fps, placement, size, progress, done);
        const RunEnd end = RunFrames(session, plan, schedule, inputs.size(), &error);
        // Interruption returns before the commit, so no sheet is written.
        if (end == RunEnd::Interrupted)
            return FailInterrupted("; nothing written");
        if (end == RunEnd::Failed)
            return Fail(swept->name + " " + value.label + ": " + error);
        // The label pairs the control's shown name with the value, and the thumbnails are moved
        // into the tile.
        tiles.push_back({title + " " + value.label, std::move(plan.frames)});
    }
    progress.Clear();

    std::string subtitle = (options.input == "demo:" ? std::string("the demo clip") : options.input) + " at " +
                           Shown(static_cast<double>(last) / fps) + " s";
    if (strip > 1)
        subtitle += ", " + std::to_string(strip) + " frames " + Shown(kStripSeconds) + " s apart";
    if (!options.look.empty())
        subtitle += ", look " + options.look;
    for (const std::string& setting : options.settings)
        subtitle += ", " + setting;
    // Columns of 0 leave ComposeSheet to pick a count that fits the sheet width.
    const Image sheet = ComposeSheet(title, subtitle, tiles, static_cast<std::uint32_t>(options.columns));
    const std::string& path = sheetFile.TemporaryPath();
    const bool written = jpeg ? SaveJpeg(path, options.output, sheet, static_cast<int>(options.quality), &error)
                              : SavePng(path, options.output, sheet, &error);
    if (!written || !sheetFile.Commit(&error))
        return Fail(error);
    std::printf("fxrender: %s swept over %zu value%s, %ux%u, %u frame%s each -> %s\n", swept->name.c_str(),
                values.size(), values.size() == 1 ? "" : "s", size.width, size.height, strip, strip == 1 ? "" : "s",
                options.output.c_str());
    if (session.StateLeakCount() > 1)
        std::fprintf(stderr, "fxrender: warning: %zu plug-in calls changed the host's OpenGL state\n",
                     session.StateLeakCount());
    return 0;
}

}  // namespace fxrender
