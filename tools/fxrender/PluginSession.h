#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/Parameters.h"
#include "tools/hostkit/Host.h"

namespace fxrender {

// The plug-in next to this command: <folder of fxrender>/<fileName>.
std::string BesideCommand(const std::string& fileName);
// The plug-in a command runs: the one given with --plugin, else the product plug-in beside
// this command.
std::string ChosenPlugin(const std::string& given);
// A plug-in named on the command line is a file, never a library for the loader to search:
// a bare name gets "./".
std::string PluginFile(const std::string& path);

// One plug-in driven as a host drives it, through the host kit: an OpenGL context, the
// library and one instance. Changes the plug-in makes to the host's OpenGL state are
// reported once on standard error and counted.
class PluginSession {
public:
    // How the context compiles: as the driver does (in the background where it can), or
    // serially (compiler threads 0), so a plug-in never draws a frame differently because a
    // compile had or had not finished: renders then give the same bytes on every run, however
    // fast the machine compiles.
    enum class Compiling { AsTheDriverDoes, Serially };
    // Creates the context and loads the library; false with an error when the file is
    // missing or is no FFGL plug-in.
    bool Load(const std::string& pluginPath, std::string* error, Compiling compiling = Compiling::AsTheDriverDoes);
    // The same for a host with a window, in its context and drawing into its framebuffer,
    // cleared to `clearColour` before every frame (hostkit::Host::StartInWindow).
    bool LoadInWindow(const std::string& pluginPath, hostkit::Rgba clearColour, std::string* error);
    // Creates the instance drawing into a width x height target. What the plug-in prints
    // meanwhile (its shader compile log) is captured: on failure it ends the error.
    bool Instantiate(std::uint32_t width, std::uint32_t height, std::string* error);
    // The same with the plug-in drawing into a viewport inside the target.
    bool Instantiate(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport,
                     std::string* error);
    // Only effects (one input) can be rendered.
    bool CheckIsEffect(std::string* error);

    // Reads the parameter list (with display names once there is an instance).
    const std::vector<ParameterInfo>& ReadParameterList();
    const std::vector<ParameterInfo>& Parameters() const { return parameters; }

    // Sends the setting's value for this point of the clip (0 first frame .. 1 last).
    bool Apply(const ParameterSetting& setting, double progress, std::string* error);
    // The value as the plug-in reports it: its display text (code 7), an option's label for the
    // index it holds (code 9), or its text (code 9).
    std::string ReportedValue(const ParameterInfo& parameter);

    hostkit::Host& Host() { return host; }
    std::size_t StateLeakCount() const { return stateLeaks; }

private:
    bool Start(const std::string& pluginPath, const hostkit::Rgba* windowClearColour, std::string* error);

    hostkit::Host host;
    std::vector<ParameterInfo> parameters;
    std::size_t stateLeaks = 0;
};

}  // namespace fxrender
