// fxrender info: the information record and the parameter list as a host shows them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/PluginSession.h"

namespace fxrender {

namespace {

// The plug-in writes fixed-size fields without a terminating zero when they are full.
std::string FixedText(const char* text, std::size_t size) {
    // Copies all size bytes, then cuts at the first zero. A full field has no zero, so find gives
    // npos and substr keeps all of it.
    std::string value(text, size);
    return value.substr(0, value.find('\0'));
}

// Type codes as the plug-in's information record gives them: 0 effect, 1 source, 2 mixer.
const char* PluginTypeName(FFUInt32 type) {
    switch (type) {
    case 0: return "effect";
    case 1: return "source";
    case 2: return "mixer";
    default: return "unknown type";
    }
}

// The first pass finds each column's widest cell, growing widths for rows with more cells. The
// second pass prints each row padded to those widths.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], row[c].size());
        }
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string& cell = row[c];
            // Never negative, since widths[c] is at least this cell's length. Example: in a column
            // 2 wide, the cell "7" adds "  7 " to the line.
            const std::string padding(widths[c] - cell.size(), ' ');
            // Numbers right-aligned, text left-aligned; nothing trails the last column.
            line += " " + (c == 0 ? padding + cell : c + 1 < row.size() ? cell + padding : cell) + " ";
        }
        // Every cell ends with a space and the last one is unpadded, so this drops the final
        // separator, along with the spaces of an empty last cell.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

// Loads the plug-in chosen from options.plugin and reads its information records. It then prints
// either the default look (options.look) or the summary and the parameter table. The exit status
// is 0 only when an instance could be made; otherwise everything is still printed and Fail reports
// the instance error.
int RunInfo(const InfoOptions& options) {
    const std::string path = ChosenPlugin(options.plugin);
    PluginSession session;
    std::string error;
    if (!session.Load(path, &error))
        return Fail(error);
    hostkit::PluginLibrary& library = session.Host().Library();
    const PluginInfoStruct* info = library.GetInfo();
    const PluginExtendedInfoStruct* extended = library.GetExtendedInfo();
    // Display names come from an instance; a plug-in that cannot make one is still listed.
    const bool instantiated = session.Instantiate(64, 64, &error);
    if (options.look) {
        const std::string name = FixedText(info->PluginName, sizeof info->PluginName);
        std::fputs(DefaultLook(name, session.ReadParameterList()).c_str(), stdout);
        std::fflush(stdout);
        return instantiated ? 0 : Fail(error);
    }

    std::printf("%s (ID %s)\n", FixedText(info->PluginName, sizeof info->PluginName).c_str(),
                FixedText(info->PluginUniqueID, sizeof info->PluginUniqueID).c_str());
    std::printf("  file:        %s\n", path.c_str());
    std::printf("  kind:        %s, FFGL %u.%u", PluginTypeName(info->PluginType), info->APIMajorVersion,
                info->APIMinorVersion);
    // The extended record may be null, and its version, description and about lines are then left
    // out.
    if (extended)
        std::printf(", version %u.%u", extended->PluginMajorVersion, extended->PluginMinorVersion);
    std::printf(", inputs %u..%u\n", library.GetPluginCaps(FF_CAP_MINIMUM_INPUT_FRAMES),
                library.GetPluginCaps(FF_CAP_MAXIMUM_INPUT_FRAMES));
    // The text pointers are checked for null and for an empty string, so a plug-in without them
    // prints no line.
    if (extended && extended->Description && *extended->Description)
        std::printf("  description: %s\n", extended->Description);
    if (extended && extended->About && *extended->About)
        std::printf("  about:       %s\n", extended->About);

    const std::vector<ParameterInfo>& parameters = session.ReadParameterList();
    std::printf("%zu parameters:\n", parameters.size());
    std::vector<std::vector<std::string>> rows = {{"#", "name", "display name", "type", "default", "range / options"}};
    for (const ParameterInfo& p : parameters)
        rows.push_back({std::to_string(p.number), p.name, p.displayName.empty() ? "-" : p.displayName,
                        ParameterTypeName(p.type), DefaultText(p), RangeText(p)});
    PrintTable(rows);
    std::fflush(stdout);
    return instantiated ? 0 : Fail(error);
}

}  // namespace fxrender
