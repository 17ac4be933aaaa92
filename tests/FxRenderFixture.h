// The fxrender command run as a user runs it: a fixture that runs it (or any program) as a
// child process with arguments in a fresh folder, and reads what it leaves.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

extern char** environ;

namespace fxrender_test {

inline const std::string kBuild = FX_BUILD_DIR;
inline const std::string kCommand = kBuild + "/fxrender";
inline const std::string kCopyPlugin = kBuild + "/CopyPlugin.so";
inline const std::string kProduct = kBuild + "/VyriKavlet.so";

using Environment = std::map<std::string, std::optional<std::string>>;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A command line: the command word, each default option unless `given` names it again (an
// option that takes one value may be given once), then `given`.
inline std::vector<std::string> CommandLine(const std::string& command,
                                            const std::vector<std::pair<std::string, std::string>>& defaults,
                                            const std::vector<std::string>& given) {
    std::vector<std::string> arguments = {command};
    for (const auto& [option, value] : defaults)
        if (std::find(given.begin(), given.end(), option) == given.end())
            arguments.insert(arguments.end(), {option, value});
    arguments.insert(arguments.end(), given.begin(), given.end());
    return arguments;
}

class FxRenderGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fxrender-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(access(kCommand.c_str(), X_OK), 0) << kCommand << " is not built (target fxrender)";
    }
    void TearDown() override {
        for (const std::string& name : Files())
            unlink(Path(name).c_str());
        rmdir(folder.c_str());
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Every file in the test folder, hidden temporary files included.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.insert(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    // Runs fxrender with these arguments in the test folder; environment entries replace
    // the inherited ones of the same name, or remove them when they hold no value. Progress
    // lines are off unless a test asks for them, so no output depends on how fast a run is.
    Outcome Fxrender(std::vector<std::string> arguments, Environment environment = {}) {
        arguments.insert(arguments.begin(), kCommand);
        environment.emplace("FXRENDER_PROGRESS_SECONDS", "1000000");
        return Run(arguments, environment);
    }

    // Runs a program (looked up on PATH) with its arguments, the program first.
    Outcome Run(std::vector<std::string> arguments, const Environment& environment = {}) {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (!environment.count(variable.substr(0, variable.find('='))))
                variables.push_back(variable);
        }
        for (const auto& [name, value] : environment)
            if (value)
                variables.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const std::string outPath = folder + "/../" + Name() + ".out", errPath = folder + "/../" + Name() + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Outcome run;
        EXPECT_EQ(chdir(folder.c_str()), 0);
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        unlink(outPath.c_str());
        unlink(errPath.c_str());
        return run;
    }

    std::string Name() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::regex_replace(std::string(info->name()), std::regex("[^A-Za-z0-9]"), "_") + "-" +
               std::to_string(getpid());
    }

    // Straight RGBA, rows top-down, as a picture file holds it.
    void WritePng(const std::string& name, int width, int height, const std::vector<unsigned char>& rgba) {
        ASSERT_TRUE(stbi_write_png(Path(name).c_str(), width, height, 4, rgba.data(), width * 4)) << name;
    }

    // A PNG's straight RGBA pixels, rows top-down; width 0 when it cannot be read.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
        const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    };
    Pixels LoadPng(const std::string& name) const {
        Pixels pixels;
        int channels = 0;
        unsigned char* loaded = stbi_load(Path(name).c_str(), &pixels.width, &pixels.height, &channels, 4);
        if (!loaded)
            return Pixels();
        pixels.rgba.assign(loaded, loaded + pixels.width * pixels.height * 4);
        stbi_image_free(loaded);
        return pixels;
    }

    // The files of a numbered output, out0.png, out1.png, ... in order, until one is missing.
    std::vector<Pixels> LoadSequence(const std::string& prefix) const {
        std::vector<Pixels> frames;
        while (Files().count(prefix + std::to_string(frames.size()) + ".png"))
            frames.push_back(LoadPng(prefix + std::to_string(frames.size()) + ".png"));
        return frames;
    }

    void RemoveSequence(const std::string& prefix) const {
        for (int i = 0; Files().count(prefix + std::to_string(i) + ".png"); ++i)
            unlink(Path(prefix + std::to_string(i) + ".png").c_str());
    }

    std::string folder;
};

}  // namespace fxrender_test
