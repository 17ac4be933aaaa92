/*
 * Turns the argument lists of the info, render, sweep, play and bench commands into their options
 * structs, and holds the usage text with a way to show one command's part of it. Each
 * Parse*Options builds a table from option name to Option, using small factories (Text, Flag,
 * Number, Time, Count, Size, Rate, ...). Each factory makes a handler that checks a value and
 * writes it through a pointer into the caller's struct. ParseArguments walks the arguments once,
 * sends each "--name" to its handler and each other word to a positional callback, and stops at
 * the first failure with a message in error. After that walk, the command's parser checks what no
 * single handler can see: required options, options that exclude each other, the section times and
 * the video encoding. Anything not given keeps the value the struct already held.
 */
#include "tools/fxrender/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/Parameters.h"

namespace fxrender {

// Each command's section starts after a blank line with two spaces, "fxrender", the command and a
// space, and runs to the next blank line; UsageOf cuts sections out by exactly that layout, so a
// blank line inside a section would cut its help short there. FXRENDER_PRODUCT_PLUGIN is pasted
// between raw-string pieces by literal concatenation, so it has to expand to a string literal.
const char* const kUsage = R"(fxrender: a headless FFGL host for effect plug-ins.

  fxrender info [PLUGIN] [--look]
      The plug-in's information record and its parameters as a host shows them.
      --look               print every control at its default as a look file instead
                           (fxrender info --look > my.look, then edit it)

  fxrender render --output OUT [--input IN] [options]
  fxrender render --output 'out/{name}-film.mp4' [options] IN1 IN2 ...
      A batch: each input in a fresh plug-in instance into OUT with {name} its file name
      without extension; a clip that fails is reported and the others go on; the exit
      status is 0 only when every clip was rendered.
      IN   a PNG or JPEG picture, a numbered sequence (frames/%04d.png), a video file,
           or demo: (the built-in clip; the default)
      OUT  a PNG or JPEG (the last frame), a numbered PNG sequence (from 0; its folder
           must exist), or a video: .mp4, .mov, .mkv (H.264 unless --codec), .webm (VP9)
           or .gif
      --set NAME=VALUE     by name, display name or number; options also by label
                           (--set Scope=Person); NAME=A..B ramps over the clip
      --look FILE          a look file: one "Name = value" a line in the words --set takes,
                           "#" comments (looks/ has a few); applied first, --set overrides it
      --size WxH           output size (default: the input's; the demo clip is drawn at it)
      --fit fit|fill|stretch   an input of another shape: whole and centred with transparent
                           bars (fit, the default), cropped centred (fill), or stretched
      --fps F              frames per second of the output: 30, 29.97 or 30000/1001 (default:
                           the video's rate, else 24); a video keeps its speed: each output
                           frame shows the input frame of its time (by the frames' own time
                           stamps, also in a variable-rate clip), repeated or dropped as needed
      --frames N | --duration S   clip length (default: the input's; demo: 4 s; a picture: 1 frame)
                           A video that ends early (a damaged frame) or a sequence with a
                           missing frame keeps the frames rendered with a warning; asked with
                           --frames or --duration, that exits 1
      --from TIME          render from this time of IN on (seconds, M:SS or H:MM:SS, with
                           decimals: 12.5, 1:05.5); frames keep the host time and film grain
                           they have in the whole render
      --to TIME            ... up to this time (or --duration S or --frames N from --from);
                           ramps keep their values of the whole clip
      --at TIME            a still: only the frame shown at TIME, into a .png or .jpg OUT
      --lead S             seconds drawn before --from or --at but not written, so the
                           effect's motion and memories look as in the whole render (default
                           0.5; less when the section starts sooner); a video is decoded from
                           shortly before the lead, not from its start
      --quality Q          JPEG quality 1..100 of a .jpg OUT (default 90)
      --start S            host time of the input's start (each frame adds 1/fps)
      --bpm B              send beat information every frame, with the bar phase
      --sheet FILE.png     also write a contact sheet, input above output
      --codec h264|h265|vp9|prores   the video codec (default: H.264; VP9 in .webm; with
                           --alpha, ProRes 4444 in .mov); .mp4 takes h264 or h265, .mov also
                           prores, .webm vp9, .mkv all four
      --crf N|high|medium|low   quality: the codec's CRF (H.264 and H.265 0..51, VP9 0..63;
                           lower is better and larger) or a word (default high; README
                           has the figures); not ProRes
      --preset fast|small  encoding speed: fast (the default), or slower into a smaller file of
                           the same quality; H.264 and H.265 also take x264's preset names
      --alpha              keep the plug-in's alpha, straight: ProRes 4444 in .mov, VP9 in .webm
      --bits 8|10          bit depth (default 10 for H.265 and ProRes, else 8; VP9's alpha is 8)
      --no-audio           leave a video's sound out (by default it comes into .mp4, .mov,
                           .mkv and .webm outputs, cut to the frames rendered: copied where
                           the container takes it, else encoded to AAC, or Opus for WebM)
      --print-params       print each frame's values of the --set controls (without --set, of
                           all of them) as the plug-in reports them; options by label
      --plugin PATH        the plug-in (default: )" FXRENDER_PRODUCT_PLUGIN R"( next to this command)
      PNG output keeps straight (un-premultiplied) alpha; video is composited over black
      unless --alpha.
      An output that is a file of the input (any path or link to it) is refused.
      Progress: a bar on a terminal, else a line every FXRENDER_PROGRESS_SECONDS (default 5):
      progress: frame=120/480 fps=11.8 time_left=31s

  fxrender sweep --param NAME [--values A,B,C | --steps N] --output SHEET [options]
      One moment of IN rendered once per value of a control, the frames laid out on a
      labelled sheet (first the input). SHEET is a .png or a .jpg (smaller, for galleries).
      --values A,B,C       the values (numbers, or labels for an option); default: every
                           label of an option, --steps values across a number's range
      --steps N            N values evenly across the range (default 5)
      --input IN           as for render (default demo:)
      --set NAME=VALUE     the other controls, as for render; --look FILE as for render
      --size WxH           one frame (default 320 wide, in the input's shape); --fit as for render
      --at S               the moment shown, seconds into IN (default 1, or IN's last frame)
      --lead S             seconds played before it, so motion and debris have a past (default 0.5)
      --fps F              frame rate of that stretch, as for render (default: the video's
                           rate, else 24)
      --strip N            frames shown per value, 1/8 s apart (default 3 with debris on, else 1)
      --columns N          values per row (default: as many as fit about 1000 pixels)
      --quality Q          JPEG quality 1..100 (default 85)
      --plugin PATH        the plug-in (default: )" FXRENDER_PRODUCT_PLUGIN R"( next to this command)

  fxrender play [--input IN] [--size WxH] [--set NAME=VALUE] [options]
      The plug-in live in a window (OpenGL 4.1 core), the input looping at its frame rate.
      Keys: up/down pick a control, left/right change it (with shift: finer), r resets it,
      space pauses, i shows the input beside the output, s saves the values as a look,
      escape quits (printing the values as a look and as --set flags). The title shows the
      control and its value as the plug-in reports it, the frame time and the pass times.
      --fit, --fps, --plugin, --set, --look   as for render
      --side               start with the input beside the output
      --script "KEYS"      key names (up down left right shift+left shift+right r space i
                           s escape none), one per frame from the first
      --frames N           stop after N frames, each 1/fps on, drawn as fast as they come
      --screenshot FILE.png    the window's last frame
      --save-look FILE     where s saves the look (default: look-1.look, look-2.look, ...
                           the first free name here; the name is printed)

  fxrender bench [--size WxH[,WxH...]] [--scenario film|debris|switch] [--input IN] [--frames N]
                 [--warmup N] [--look FILE] [--set NAME=VALUE] [--json] [--plugin PATH]
                 [--baseline PATH]
      Milliseconds per frame of the plug-in against the copy baseline (CopyPlugin.so next to
      this command) in the same context, frame by frame in turn, each frame waited for on the
      GPU. Default sizes 1280x720, 1920x1080 and 3840x2160; 30 frames after 5 warm-up.
      A software renderer (GL_RENDERER llvmpipe, softpipe or swrast) is named in a line of its
      own: its times are the CPU's, many times a GPU's. Per size:
        median, p95        milliseconds per frame, the middle one and the 95th percentile,
                           of the plug-in, then of the copy; ratio: plug-in median / copy's
        sections ms        the plug-in's own GPU timers (FX_PASS_TIMES), per frame, averaged
                           over whole windows of 30 timed frames: stab (stabiliser, motion
                           reveal), fields (mask, blur, physics), hist, pre, state (passes of
                           effects that have them), main (the effect's program), blit (a
                           reduced render scaled up), debris (pieces simulated and drawn)
        instantiation      FF_INSTANTIATE_GL alone, and with one instance already alive
        GPU memory of the instance   the bytes of the textures and buffers the instance
                           owns (the host kit's census before and after it is deinstantiated:
                           its own targets, and the shared ones it was the last user of); not
                           compiled programs, nor the driver's or the host's own memory
      --scenario film      the plug-in's defaults (default) on one still frame of the demo clip
      --scenario debris    Scope Person, Material Fragment, Debris 0.8 (--set overrides) on the
                           moving demo clip, also timed without debris (Material None)
      --scenario switch    from instantiation on, 60 frames of the moving demo clip with
                           Studio_3D, Motion_Mode and Material switched in turn every 10
                           frames: the longest frame against the median (no --json)
      --input IN           frames of IN in turn (see render; the demo clip at each size)
      --look FILE, --set NAME=VALUE   as for render, on top of the scenario's settings
      --frames N           timed frames per size (default 30; 30 or more for the pass timers)
      --warmup N           frames drawn untimed first, so shaders are compiled (default 5)
      --json               one line of JSON instead of the table: the sizes as before, the
                           pass timers, instantiation and debris figures under "details"
      --plugin PATH        the plug-in timed (default: )" FXRENDER_PRODUCT_PLUGIN R"( next to this command)
      --baseline PATH      the one-pass plug-in it is compared with (default: CopyPlugin.so
                           next to this command)
)";

// Returns the usage's first line followed by the one section for command, or the whole text when
// no section starts with "fxrender COMMAND "; the trailing space keeps a prefix such as "rend"
// from matching render, and an unknown command gets everything.
std::string UsageOf(const std::string& command) {
    const std::string usage = kUsage;
    const std::string marker = "\n\n  fxrender ";
    const std::size_t start = usage.find(marker + command + " ");
    if (start == std::string::npos)
        return usage;
    // Searching from past the marker skips the blank line that opens this section; for the last
    // section no blank line follows, end is npos and substr clamps to the end of the text.
    const std::size_t end = usage.find("\n\n", start + marker.size());
    // The first piece is the heading line with its newline; the second starts at start + 1, the
    // blank line's own newline, so one empty line separates them, and its length end - start keeps
    // the newline that ends the section's last line.
    return usage.substr(0, usage.find('\n') + 1) + usage.substr(start + 1, end - start) ;
}

namespace {

// Accepts only a string that strtod reads to its end as a finite value: "" is refused up front,
// trailing text such as "12.5.3" leaves end short of the terminator, "1e400" sets ERANGE, and
// "inf" or "nan" fail isfinite; value is left untouched on failure.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared first because strtod only sets it on a range error, and a stale ERANGE from
    // an earlier call would refuse a good number.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// A time: seconds (12.5), M:SS or H:MM:SS, each with decimals (1:05.5, 1:02:03.25).
bool ParseTime(const std::string& text, double* seconds) {
    // Each colon-separated piece is folded in as total * 60 + piece, so "1:02:03.25" gives (1 * 60
    // + 2) * 60 + 3.25 = 3723.25 and "1:05.5" gives 65.5; a lone piece such as "12.5" is the
    // seconds as written.
    double total = 0.0;
    std::size_t start = 0;
    for (int part = 0;; ++part) {
        const std::size_t colon = text.find(':', start);
        const bool last = colon == std::string::npos;
        const std::string piece = text.substr(start, last ? std::string::npos : colon - start);
        // wholeDigits counts the digits before the point, or the whole piece when it has none, so
        // "05.5" has 2 and "5.5" has 1.
        const std::size_t point = piece.find('.');
        const std::size_t wholeDigits = point == std::string::npos ? piece.size() : point;
        // The test below also refuses a fourth piece, any sign, space, letter or exponent (only
        // digits and points pass the character check), and an empty piece such as the tail of "1:"
        // (ParseNumber refuses ""); the first piece has no digit limit, the 24-hour cap being
        // applied by Time.
        double value = 0.0;
        // Hours and minutes before a colon are whole; minutes and seconds after one are two
        // digits, below 60.
        if (part > 2 || piece.find_first_not_of("0123456789.") != std::string::npos || !ParseNumber(piece, &value) ||
            (!last && point != std::string::npos) || (part > 0 && (wholeDigits != 2 || value >= 60.0)))
            return false;
        total = total * 60.0 + value;
        if (last)
            break;
        // The next piece begins just after this colon.
        start = colon + 1;
    }
    *seconds = total;
    return true;
}

// Digits only, so signs, spaces and "" are refused before strtoull sees them; the 12-digit cap
// keeps the number below 10^12, far inside uint64, so strtoull cannot overflow and the comparison
// with maximum is exact. value is written before that comparison, so it holds the parsed number
// even when false is returned.
bool ParseCount(const std::string& text, std::uint64_t maximum, std::uint64_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
        return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return *value <= maximum;
}

// Splits at the first x or X, so "1280x720" and "1280X720" parse while "1280x720x2" fails on its
// height piece; each side must be 1 to 16384, and size is written only when both pass.
bool ParseSize(const std::string& text, FrameSize* size) {
    const std::size_t x = text.find_first_of("xX");
    std::uint64_t width = 0, height = 0;
    if (x == std::string::npos || !ParseCount(text.substr(0, x), 16384, &width) ||
        !ParseCount(text.substr(x + 1), 16384, &height) || width == 0 || height == 0)
        return false;
    *size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return true;
}

// Options with a value take it as the next argument or after '=' (--fps=30).
using Handler = std::function<bool(const std::string& value, std::string* error)>;
// One entry of a command's option table, keyed by the full "--name"; handle returns false with a
// message to stop the parse, and gets an empty value for a flag.
struct Option {
    bool takesValue;
    Handler handle;
    bool repeatable = false;  // a value option that adds up (--set) rather than one value
};

// Walks arguments once, left to right, calling each handler as its option is met, so handlers see
// values in command-line order and the callers' later checks see the finished struct. The first
// failure returns Error with the message in error; --help or -h returns Help wherever it stands,
// unless an earlier argument has already failed.
Parsed ParseArguments(const std::vector<std::string>& arguments, const std::map<std::string, Option>& options,
                      const std::function<bool(const std::string&, std::string*)>& positional, std::string* error) {
    // The value each one-value option was given, so a second one is refused, not silently taken.
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return Parsed::Help;
        // A word not starting with "--", a single-dash word other than -h, and the bare "--" all
        // go to positional; "--" does not end option parsing here.
        if (argument.rfind("--", 0) != 0 || argument.size() == 2) {
            if (!positional(argument, error))
                return Parsed::Error;
            continue;
        }
        // Only the first '=' splits, so "--set=Name=1" gives --set the value "Name=1".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // The option is looked up by its name before its value is read, so a misspelt option is
        // reported even when its value is missing.
        const auto option = options.find(name);
        if (option == options.end()) {
            *error = "unknown option " + name;
            return Parsed::Error;
        }
        // A flag written with '=', such as --alpha=1, is refused rather than read as true.
        std::string value;
        if (option->second.takesValue) {
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as the value whatever it looks like, so "--output
                // --fps" sets the output to "--fps", and a "--help" taken this way is not seen as
                // help.
                value = arguments[++i];
            } else {
                *error = name + " needs a value";
                return Parsed::Error;
            }
        } else if (equals != std::string::npos) {
            *error = name + " takes no value";
            return Parsed::Error;
        }
        // Flags and repeatable options are not recorded, so "--alpha --alpha" passes and each
        // --set adds an entry; a second value for any other option is refused with both values
        // shown, even when they are equal.
        if (option->second.takesValue && !option->second.repeatable) {
            const auto earlier = given.find(name);
            if (earlier != given.end()) {
                *error = name + " is given twice (\"" + earlier->second + "\", then \"" + value + "\"); give it once";
                return Parsed::Error;
            }
            given[name] = value;
        }
        if (!option->second.handle(value, error))
            return Parsed::Error;
    }
    return Parsed::Run;
}

// Stores the value with no check, so an empty value after '=' (--output=) is accepted here and
// left to the callers' checks.
Option Text(std::string* target) {
    return {true, [target](const std::string& value, std::string*) {
                *target = value;
                return true;
            }};
}

// Setting it twice leaves it true; nothing on the command line turns it back off.
Option Flag(bool* target) {
    return {false, [target](const std::string&, std::string*) {
                *target = true;
                return true;
            }};
}

// name is captured as a pointer, so it must outlive the table, as the string literals passed in
// do; both bounds are inclusive, so --lead 60 passes and 60.01 does not.
Option Number(const char* name, double minimum, double maximum, double* target) {
    return {true, [=](const std::string& value, std::string* error) {
                double parsed = 0.0;
                if (!ParseNumber(value, &parsed) || parsed < minimum || parsed > maximum) {
                    *error = std::string(name) + " needs a number from " + Shown(minimum) + " to " + Shown(maximum) +
                             ", not \"" + value + "\"";
                    return false;
                }
                *target = parsed;
                return true;
            }};
}

Option Time(const char* name, double* target) {
    return {true, [=](const std::string& value, std::string* error) {
                // The cap is inclusive: "24:00:00" (86400 s) passes and "24:00:00.5" is refused.
                constexpr double kLongest = 24.0 * 3600.0;
                double parsed = 0.0;
                if (!ParseTime(value, &parsed) || parsed > kLongest) {
                    *error = std::string(name) + " needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS "
                             "(1:05.5), not \"" + value + "\"";
                    return false;
                }
                *target = parsed;
                return true;
            }};
}

// kMostFrames bounds --frames and --warmup wherever they appear; kMostSweepValues bounds sweep's
// --steps and --columns and the number of --values entries.
constexpr std::uint64_t kMostFrames = 10000000;
constexpr std::uint64_t kMostSweepValues = 64;

Option Count(const char* name, std::uint64_t minimum, std::uint64_t maximum, std::uint64_t* target) {
    return {true, [=](const std::string& value, std::string* error) {
                // The minimum is checked on the value ParseCount has already stored in target; for
                // --steps the minimum 2 refuses "0" and "1".
                if (!ParseCount(value, maximum, target) || *target < minimum) {
                    *error = std::string(name) + " needs a whole number from " + std::to_string(minimum) + " to " +
                             std::to_string(maximum) + ", not \"" + value + "\"";
                    return false;
                }
                return true;
            }};
}

Option Size(FrameSize* target) {
    return {true, [target](const std::string& value, std::string* why) {
                // ParseSize leaves target unchanged when it fails.
                if (ParseSize(value, target))
                    return true;
                *why = "--size needs WIDTHxHEIGHT (such as 1280x720, each 1 to 16384), not \"" + value + "\"";
                return false;
            }};
}

Option Fit(FitMode* target) {
    return {true, [target](const std::string& value, std::string* error) {
                if (ParseFitMode(value, target))
                    return true;
                *error = "--fit needs fit, fill or stretch, not \"" + value + "\"";
                return false;
            }};
}

Option Bits(int* target) {
    return {true, [target](const std::string& value, std::string* error) {
                // Only the exact strings "8" and "10" pass, so stoi never sees anything it could
                // throw on; "08" and "10.0" are refused.
                if (value == "8" || value == "10") {
                    *target = std::stoi(value);
                    return true;
                }
                *error = "--bits needs 8 or 10, not \"" + value + "\"";
                return false;
            }};
}

// The one repeatable factory here: every --set is appended in argument order and none is checked
// at this stage.
Option Settings(std::vector<std::string>* target) {
    return {true,
            [target](const std::string& value, std::string*) {
                target->push_back(value);
                return true;
            },
            true};
}

Option Rate(const char* name, FrameRate* target) {
    return {true, [=](const std::string& value, std::string* error) {
                constexpr double kSlowest = 0.1, kFastest = 1000.0;
                FrameRate parsed;
                // The range is checked on the rate's Value(), so a fraction such as 30000/1001 is
                // judged by its quotient, about 29.97.
                if (!FrameRate::Parse(value, &parsed) || parsed.Value() < kSlowest || parsed.Value() > kFastest) {
                    *error = std::string(name) + " needs a rate from 0.1 to 1000 (30, 29.97 or 30000/1001), not \"" +
                             value + "\"";
                    return false;
                }
                *target = parsed;
                return true;
            }};
}

// What render, sweep and play share: where frames come from, the plug-in and its settings,
// and the frame's size and shape.
void AddPictureOptions(std::map<std::string, Option>* table, std::string* input, std::string* plugin,
                       std::string* look, std::vector<std::string>* settings, FrameSize* size, FitMode* fit) {
    // insert keeps any key already in the table, so an entry a command put in first wins; a
    // command that wants its own --input handler must assign it after this call, as render does.
    table->insert({{"--input", Text(input)},
                   {"--plugin", Text(plugin)},
                   {"--look", Text(look)},
                   {"--set", Settings(settings)},
                   {"--size", Size(size)},
                   {"--fit", Fit(fit)}});
}

// "A,B,C" into its entries; false when one is empty.
bool SplitList(const std::string& value, std::vector<std::string>* items) {
    // Cleared first so that entries from an earlier value are not kept.
    items->clear();
    std::size_t start = 0;
    // The <= lets the loop run once more after a trailing comma, so "A," meets an empty last entry
    // and fails, as do "", ",A" and "A,,B"; for "A,B" start ends at 4, past the size 3.
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        if (end == start)
            return false;
        items->push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The section's times against each other and the output; the input's length is checked
// when it is open.
bool CheckSection(const RenderOptions& options, std::string* error) {
    // A negative to or at counts as not given, and from counts only above zero, so --from 0 is the
    // same as giving no --from.
    const bool given = options.to >= 0.0 || options.from > 0.0;
    if (options.at >= 0.0) {
        // A numbered pattern such as frames/%04d.png is refused for a still even though its
        // extension is png.
        const std::string extension = LowerExtension(options.output);
        if (given || options.frames > 0 || options.duration > 0.0)
            *error = "--at renders one still: give it without --from, --to, --frames or --duration";
        else if ((extension != "png" && extension != "jpg" && extension != "jpeg") ||
                 NumberedName::LooksNumbered(options.output))
            *error = "--at renders one still into a .png or .jpg, not " + options.output;
        // True only when no message was written, which needs error to be empty on entry.
        return error->empty();
    }
    // --to already fixes the end, so --frames or --duration would give a second one; the message
    // names --frames when both are set.
    if (options.to >= 0.0 && (options.frames > 0 || options.duration > 0.0))
        *error = "give --to or " + std::string(options.frames > 0 ? "--frames" : "--duration") + ", not both";
    else if (options.to >= 0.0 && options.to <= options.from)
        *error = "--to " + Shown(options.to) + " s is not after --from " + Shown(options.from) +
                 " s; a section ends after it starts";
    return error->empty();
}

// The positional callback for commands that take no bare arguments; info also uses it for any word
// after the plug-in path.
bool NoPositional(const std::string& argument, std::string* error) {
    *error = "unexpected argument " + argument;
    return false;
}

}  // namespace

// Expands each {name} in pattern with the input's file name: the part after the last '/', cut at
// its last '.', so "in/clip.take2.mov" gives "clip.take2" and "out/{name}-film.mp4" becomes
// "out/clip.take2-film.mp4"; "demo:" gives "demo". A name with no '.', or whose last '.' is its
// first character such as ".clip", is kept whole; a pattern without {name} comes back unchanged.
std::string OutputFor(const std::string& pattern, const std::string& input) {
    std::string name = input.substr(input.find_last_of('/') + 1);
    name = name == "demo:" ? "demo" : name.substr(0, name.find_last_of('.') == 0 ? name.size() : name.find_last_of('.'));
    std::string output = pattern;
    // The search resumes after the inserted name, so a file name that itself contains "{name}" is
    // not expanded again; 6 is the length of "{name}".
    for (std::size_t at = output.find("{name}"); at != std::string::npos; at = output.find("{name}", at + name.size()))
        output.replace(at, 6, name);
    return output;
}

// The first bare argument is the plug-in path and a second is refused; --plugin and that argument
// write the same field, so whichever comes later on the command line is kept.
Parsed ParseInfoOptions(const std::vector<std::string>& arguments, InfoOptions* options, std::string* error) {
    const std::map<std::string, Option> table = {{"--plugin", Text(&options->plugin)},
                                                 {"--look", Flag(&options->look)}};
    bool named = false;
    return ParseArguments(arguments, table,
                          [&](const std::string& argument, std::string* why) {
                              if (named)
                                  return NoPositional(argument, why);
                              options->plugin = argument;
                              named = true;
                              return true;
                          },
                          error);
}

// --help returns before any check after the walk, so "render --help" needs no --output; the checks
// run only on a parse that is to run.
Parsed ParseRenderOptions(const std::vector<std::string>& arguments, RenderOptions* options, std::string* error) {
    constexpr double kLongest = 24.0 * 3600.0;
    std::map<std::string, Option> table = {
        {"--output", Text(&options->output)},
        {"--sheet", Text(&options->sheet)},
        {"--fps", Rate("--fps", &options->fps)},
        {"--frames", Count("--frames", 1, kMostFrames, &options->frames)},
        {"--duration", Number("--duration", 0.001, kLongest, &options->duration)},
        {"--start", Number("--start", 0.0, kLongest, &options->start)},
        {"--from", Time("--from", &options->from)},
        {"--to", Time("--to", &options->to)},
        {"--at", Time("--at", &options->at)},
        {"--lead", Number("--lead", 0.0, 60.0, &options->lead)},
        {"--quality", Count("--quality", 1, 100, &options->quality)},
        {"--bpm", Number("--bpm", 1.0, 1000.0, &options->bpm)},
        {"--print-params", Flag(&options->printParameters)},
        {"--no-audio", Flag(&options->noAudio)},
        {"--codec", {true, [options](const std::string& value, std::string* error) {
                      return ParseVideoCodec(value, &options->video.codec, error);
                  }}},
        {"--crf", {true, [options](const std::string& value, std::string* error) {
                      return ParseVideoQuality(value, &options->video.quality, error);
                  }}},
        {"--preset", {true, [options](const std::string& value, std::string* error) {
                      return ParseVideoPreset(value, &options->video.preset, error);
                  }}},
        {"--alpha", Flag(&options->video.alpha)},
        {"--bits", Bits(&options->video.bits)},
    };
    // --input is replaced after AddPictureOptions because its insert would not overwrite; the new
    // handler also records that --input was given, which the check against bare inputs needs.
    // inputGiven is captured by reference and, like the table, lives only for this call.
    AddPictureOptions(&table, &options->input, &options->plugin, &options->look, &options->settings, &options->size,
                      &options->fit);
    bool inputGiven = false;
    table["--input"] = {true, [options, &inputGiven](const std::string& value, std::string*) {
                            options->input = value;
                            inputGiven = true;
                            return true;
                        }};
    // Every bare argument is an input; none is refused during the walk, and only their count is
    // judged afterwards.
    std::vector<std::string> inputs;
    const Parsed parsed = ParseArguments(arguments, table,
                                         [&inputs](const std::string& argument, std::string*) {
                                             inputs.push_back(argument);
                                             return true;
                                         },
                                         error);
    if (parsed != Parsed::Run)
        return parsed;
    if (options->output.empty()) {
        *error = "render needs --output OUT";
        return Parsed::Error;
    }
    if (!inputs.empty() && inputGiven) {
        *error = "give --input IN for one input, or the inputs after the options, not both";
        return Parsed::Error;
    }
    // One bare input acts as --input; two or more make a batch, and options->input then keeps
    // whatever it held.
    if (inputs.size() == 1)
        options->input = inputs.front();
    else if (inputs.size() > 1)
        options->batch = inputs;
    // Without {name}, every clip of a batch would be written to the same file.
    if (inputs.size() > 1 && options->output.find("{name}") == std::string::npos) {
        *error = "several inputs need {name} in --output (such as 'out/{name}-film.mp4'), so each has a file of its own";
        return Parsed::Error;
    }
    // A single render gets its final name now, e.g. "{name}.png" with input frames/a.mov becomes
    // "a.png", so the checks below see the real extension; with no input given, the name comes
    // from whatever input already holds. A batch keeps the pattern.
    if (options->batch.empty())
        options->output = OutputFor(options->output, options->input);
    if (options->frames > 0 && options->duration > 0.0) {
        *error = "give --frames or --duration, not both";
        return Parsed::Error;
    }
    if (!CheckSection(*options, error))
        return Parsed::Error;
    // Runs on the expanded output for a single render and on the pattern for a batch.
    if (!CheckVideoEncoding(options->video, options->output, error))
        return Parsed::Error;
    return Parsed::Run;
}

// Sweep's --at is a plain number of seconds (Number), unlike render's, which also takes M:SS and
// H:MM:SS; the number of --values entries is checked only after the walk, since SplitList sets no
// limit.
Parsed ParseSweepOptions(const std::vector<std::string>& arguments, SweepOptions* options, std::string* error) {
    constexpr double kLongest = 24.0 * 3600.0;
    std::map<std::string, Option> table = {
        {"--param", Text(&options->parameter)},
        {"--values", {true, [options](const std::string& value, std::string* why) {
                          if (SplitList(value, &options->values))
                              return true;
                          *why = "--values needs A,B,C with no empty entry, not \"" + value + "\"";
                          return false;
                      }}},
        {"--steps", Count("--steps", 2, kMostSweepValues, &options->steps)},
        {"--output", Text(&options->output)},
        {"--at", Number("--at", 0.0, kLongest, &options->at)},
        {"--lead", Number("--lead", 0.0, 60.0, &options->lead)},
        {"--fps", Rate("--fps", &options->fps)},
        {"--strip", Count("--strip", 1, 16, &options->strip)},
        {"--columns", Count("--columns", 1, kMostSweepValues, &options->columns)},
        {"--quality", Count("--quality", 1, 100, &options->quality)},
    };
    AddPictureOptions(&table, &options->input, &options->plugin, &options->look, &options->settings, &options->size,
                      &options->fit);
    const Parsed parsed = ParseArguments(arguments, table, NoPositional, error);
    if (parsed != Parsed::Run)
        return parsed;
    if (options->parameter.empty() || options->output.empty()) {
        *error = "sweep needs --param NAME and --output SHEET";
        return Parsed::Error;
    }
    // Any nonzero steps counts as given, and Count refuses values below 2, so a given --steps
    // always meets this check when --values is also given.
    if (!options->values.empty() && options->steps > 0) {
        *error = "give --values or --steps, not both";
        return Parsed::Error;
    }
    // The same limit as --steps's maximum, so a sweep has at most 64 values either way.
    if (options->values.size() > kMostSweepValues) {
        *error = "--values takes at most " + std::to_string(kMostSweepValues) + " values";
        return Parsed::Error;
    }
    return Parsed::Run;
}

// Each value is checked on its own; play refuses no combination of options.
Parsed ParsePlayOptions(const std::vector<std::string>& arguments, PlayOptions* options, std::string* error) {
    std::map<std::string, Option> table = {
        {"--fps", Rate("--fps", &options->fps)},
        {"--script", Text(&options->script)},
        {"--frames", Count("--frames", 1, kMostFrames, &options->frames)},
        {"--screenshot", Text(&options->screenshot)},
        {"--save-look", Text(&options->saveLook)},
        {"--side", Flag(&options->sideBySide)},
    };
    AddPictureOptions(&table, &options->input, &options->plugin, &options->look, &options->settings, &options->size,
                      &options->fit);
    return ParseArguments(arguments, table, NoPositional, error);
}

// Bench builds its own table instead of using AddPictureOptions because its --size takes a list
// and may repeat: "--size 640x360 --size 1280x720,1920x1080" gives three sizes in that order.
Parsed ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error) {
    const std::map<std::string, Option> table = {
        {"--size", {true,
                    [options](const std::string& value, std::string* why) {
                        std::vector<std::string> sizes;
                        bool valid = SplitList(value, &sizes);
                        for (const std::string& text : sizes) {
                            FrameSize size;
                            // valid turns false at the first entry that fails and stays false, and
                            // ParseSize is not called for the entries after it; the whole value is
                            // then refused.
                            valid = valid && ParseSize(text, &size);
                            options->sizes.push_back(size);
                        }
                        if (!valid)
                            *why = "--size needs WIDTHxHEIGHT[,WIDTHxHEIGHT...], not \"" + value + "\"";
                        return valid;
                    },
                    true}},
        {"--scenario", {true, [options](const std::string& value, std::string* why) {
                            options->scenario = value;
                            if (value == "film" || value == "debris" || value == "switch")
                                return true;
                            *why = "--scenario needs film, debris or switch, not \"" + value + "\"";
                            return false;
                        }}},
        {"--input", Text(&options->input)},
        {"--frames", Count("--frames", 1, kMostFrames, &options->frames)},
        {"--warmup", Count("--warmup", 0, kMostFrames, &options->warmUp)},
        {"--look", Text(&options->look)},
        {"--set", Settings(&options->settings)},
        {"--plugin", Text(&options->plugin)},
        {"--baseline", Text(&options->baseline)},
        {"--json", Flag(&options->json)},
    };
    const Parsed parsed = ParseArguments(arguments, table, NoPositional, error);
    // The three default sizes fill in only when no --size was given and the parse is to run; on
    // Help or Error, sizes stay as parsed.
    if (parsed == Parsed::Run && options->sizes.empty())
        options->sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    return parsed;
}

}  // namespace fxrender
