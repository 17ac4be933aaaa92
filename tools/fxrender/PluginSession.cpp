/*
 * Wraps hostkit::Host to load one FFGL plug-in, check it is a one-input effect, create its
 * instance, and read or set its parameters. Load or LoadInWindow must succeed first. Both go
 * through Start, which starts the host with the library and hooks the state-leak counter.
 * Instantiate captures what the plug-in prints, so a failed creation can quote it. The parameter
 * list read after that is cached for Parameters and ReportedValue.
 */
#include "tools/fxrender/PluginSession.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "tools/fxrender/StreamCapture.h"

namespace fxrender {

namespace {

// The log on one line: its lines joined with " | ".
std::string OneLine(const std::string& log) {
    std::string line;
    std::size_t start = 0;
    // Splits on newlines, trims trailing carriage returns and spaces from each line, and drops
    // lines left empty: "a \r\n\nb" gives "a | b".
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string part = log.substr(start, end - start);
        while (!part.empty() && (part.back() == '\r' || part.back() == ' '))
            part.pop_back();
        if (!part.empty())
            line += (line.empty() ? "" : " | ") + part;
        start = end + 1;
    }
    return line;
}

}  // namespace

std::string BesideCommand(const std::string& fileName) {
    char path[4096];
    // readlink does not end the text with a NUL, so only `length` bytes are used; on failure the
    // bare file name is returned.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return fileName;
    std::string command(path, static_cast<std::size_t>(length));
    const std::size_t slash = command.rfind('/');
    // The folder keeps its trailing slash; with no slash, rfind gives npos and npos + 1 wraps to
    // 0, leaving just the file name.
    return command.substr(0, slash + 1) + fileName;
}

std::string ChosenPlugin(const std::string& given) {
    return given.empty() ? BesideCommand(FXRENDER_PRODUCT_PLUGIN) : given;
}

std::string PluginFile(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

bool PluginSession::Load(const std::string& pluginPath, std::string* error, Compiling compiling) {
    if (!Start(pluginPath, nullptr, error))
        return false;
    // Runs only after Start has set up the context; it is skipped when the driver lacks the
    // extension and GLEW leaves the function pointer null.
    if (compiling == Compiling::Serially && glMaxShaderCompilerThreadsKHR)
        glMaxShaderCompilerThreadsKHR(0);
    return true;
}

bool PluginSession::LoadInWindow(const std::string& pluginPath, hostkit::Rgba clearColour, std::string* error) {
    return Start(pluginPath, &clearColour, error);
}

bool PluginSession::Start(const std::string& pluginPath, const hostkit::Rgba* windowClearColour, std::string* error) {
    // Registered before the host starts; every leak is counted, but only the first is printed.
    host.OnStateLeak([this](const std::string& report) {
        if (stateLeaks++ == 0)
            std::fprintf(stderr, "fxrender: warning: %s\n", report.c_str());
    });
    const std::string file = PluginFile(pluginPath);
    if (!(windowClearColour ? host.StartInWindow(file, *windowClearColour) : host.Start(file))) {
        *error = host.Error();
        return false;
    }
    // A library with no information record is refused here, so later calls such as CheckIsEffect
    // read GetInfo without a null check.
    if (!host.Library().GetInfo()) {
        *error = pluginPath + " is not an FFGL plug-in: it answers no information record";
        return false;
    }
    return true;
}

bool PluginSession::CheckIsEffect(std::string* error) {
    hostkit::PluginLibrary& library = host.Library();
    const PluginInfoStruct* info = library.GetInfo();
    // One input must lie within the plug-in's range: a minimum above 1 or a maximum below 1 rules
    // it out.
    if (info->PluginType != FF_EFFECT || library.GetPluginCaps(FF_CAP_MINIMUM_INPUT_FRAMES) > 1 ||
        library.GetPluginCaps(FF_CAP_MAXIMUM_INPUT_FRAMES) < 1) {
        *error = library.Path() + " is not an FFGL effect with one input";
        return false;
    }
    return true;
}

bool PluginSession::Instantiate(std::uint32_t width, std::uint32_t height, std::string* error) {
    // The viewport covers the whole target.
    return Instantiate(width, height, {0, 0, width, height}, error);
}

bool PluginSession::Instantiate(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                const FFGLViewportStruct& viewport, std::string* error) {
    StreamCapture capturedOutput(STDOUT_FILENO, stdout);
    StreamCapture capturedErrors(STDERR_FILENO, stderr);
    const bool created = host.Instantiate(targetWidth, targetHeight, viewport);
    const std::string errors = capturedErrors.Finish();
    const std::string log = capturedOutput.Finish();
    // On success both captured streams are printed again, standard output first; on failure only
    // the standard output text goes into the error, and what went to standard error is not shown.
    if (created) {
        std::fputs(log.c_str(), stdout);
        std::fputs(errors.c_str(), stderr);
        return true;
    }
    const std::string printed = OneLine(log);
    *error = "the plug-in failed to instantiate at " + std::to_string(viewport.width) + "x" +
             std::to_string(viewport.height) + " (" +
             host.Error() + ")" + (printed.empty() ? "; it printed nothing" : "; it printed: " + printed);
    return false;
}

const std::vector<ParameterInfo>& PluginSession::ReadParameterList() {
    // Replaces the cached list that Parameters returns.
    parameters = ReadParameters(host.Library(), host.Instance());
    return parameters;
}

bool PluginSession::Apply(const ParameterSetting& setting, double progress, std::string* error) {
    return SendSetting(host.Library(), host.Instance(), setting, progress, error);
}

std::string PluginSession::ReportedValue(const ParameterInfo& parameter) {
    hostkit::PluginLibrary& library = host.Library();
    const FFUInt32 number = parameter.number;
    if (parameter.IsText()) {
        const char* text = hostkit::TextFromMixed(library.GetParameter(host.Instance(), number));
        return text ? text : "?";
    }
    if (parameter.type == FF_TYPE_OPTION) {
        // Options come back as a float and are rounded to an index; an index outside the labels
        // falls through to the display text, and "?" stands for no answer.
        const long index = std::lround(hostkit::FloatFromMixed(library.GetParameter(host.Instance(), number)));
        if (index >= 0 && static_cast<std::size_t>(index) < parameter.labels.size())
            return parameter.labels[static_cast<std::size_t>(index)];
    }
    const std::optional<std::string> display = library.GetParameterDisplay(host.Instance(), number);
    return display ? *display : "?";
}

}  // namespace fxrender
