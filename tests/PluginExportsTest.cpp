// Each plug-in library exports exactly the two FFGL entry points, undecorated.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    std::set<std::string> symbols;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return symbols;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[900] = {};
        unsigned long long address = 0;
        // "<address> <type> <name>"; symbol versions and absolute markers are not exports of ours.
        if (sscanf(line, "%llx %c %899s", &address, &type, name) == 3 && type != 'A')
            symbols.insert(name);
    }
    pclose(pipe);
    return symbols;
}

TEST(PluginExportsTest, OnlyPlugMainAndSetLogCallback) {
    for (const char* name : {"VyriKavlet.so", "CopyPlugin.so"}) {
        const std::string path = std::string(FX_BUILD_DIR) + "/" + name;
        EXPECT_EQ(DefinedDynamicSymbols(path), (std::set<std::string>{"SetLogCallback", "plugMain"})) << path;
    }
}

}  // namespace
