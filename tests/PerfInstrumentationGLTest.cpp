// The pass timers and the performance log, seen from outside as a user switches them on:
// fxrender runs as a child process with an environment of the test's own and temporary
// settings folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFxRender = std::string(FX_BUILD_DIR) + "/fxrender";

struct ChildRun {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs fxrender on the demo clip in a wide, short viewport (small fields, fast frames) with
// exactly the given environment.
ChildRun RenderFrames(int frames, const std::map<std::string, std::string>& environment, const std::string& scratch) {
    const std::string output = scratch + "/frame.png";
    const std::string printed = scratch + "/stdout.txt";
    const std::string errors = scratch + "/stderr.txt";
    std::vector<std::string> args = {kFxRender, "render", "--input", "demo:", "--output", output,
                                     "--size", "480x16", "--frames", std::to_string(frames)};
    std::vector<std::string> env;
    for (const auto& [name, value] : environment)
        env.push_back(name + "=" + value);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (!freopen(printed.c_str(), "w", stdout) || !freopen(errors.c_str(), "w", stderr))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.standardOutput = ReadFile(printed);
    run.standardError = ReadFile(errors);
    return run;
}

// The milliseconds the child spent on its frames, from its closing line
// "fxrender: N frames, WxH, X ms per frame ..."; 0 when it printed none.
double FramesMilliseconds(const ChildRun& run) {
    static const std::regex closing(R"(fxrender: (\d+) frames?, \d+x\d+, (\d+\.\d) ms per frame)");
    std::smatch numbers;
    if (!std::regex_search(run.standardOutput, numbers, closing))
        return 0.0;
    return std::stod(numbers[1]) * std::stod(numbers[2]);
}

// A log line is due once an instance has drawn frames for five seconds. However fast frames
// are, the child renders until its frames have lasted well past that or `arrived` says the
// line is there, with more frames each time; it gives up after a few tries.
ChildRun RenderUntilLogDue(const std::map<std::string, std::string>& environment, const std::string& scratch,
                           const std::function<bool()>& arrived) {
    constexpr double kEnoughMilliseconds = 6500.0;
    constexpr int kMostFrames = 2000000;
    int frames = 400;
    ChildRun run;
    for (int attempt = 0; attempt < 5; ++attempt) {
        run = RenderFrames(frames, environment, scratch);
        const double spent = FramesMilliseconds(run);
        if (run.exitCode != 0 || arrived() || spent >= kEnoughMilliseconds || frames == kMostFrames)
            break;
        const double perFrame = std::max(spent / frames, 0.01);
        frames = static_cast<int>(std::min<double>(kMostFrames, 1.5 * kEnoughMilliseconds / perFrame + 1.0));
    }
    return run;
}
bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void MakeFolders(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        partial += part + "/";
        mkdir(partial.c_str(), 0755);
    }
}

class PerfInstrumentationGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fxperfXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        // The four settings folders, in search order.
        folders = {scratch + "/home/Documents/VyrFX/", scratch + "/onedrive/Documents/VyrFX/",
                   scratch + "/profile/Documents/VyrFX/", scratch + "/public/Documents/VyrFX/"};
        environment = {{"HOME", scratch + "/home"},
                       {"OneDrive", scratch + "/onedrive"},
                       {"USERPROFILE", scratch + "/profile"},
                       {"PUBLIC", scratch + "/public"}};
        // The host's display connection and library paths, when a test runner has them.
        for (const char* name : {"LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment[name] = value;
    }
    void TearDown() override { std::system(("rm -rf '" + scratch + "'").c_str()); }

    std::string scratch;
    std::vector<std::string> folders;
    std::map<std::string, std::string> environment;
};

TEST_F(PerfInstrumentationGLTest, PassTimesReportEveryThirtiethFrame) {
    const std::regex line(
        R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) state (\d+\.\d{3}) )"
        R"(main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3}))");
    environment["FX_PASS_TIMES"] = "";  // present, even empty, switches them on
    const ChildRun thirty = RenderFrames(30, environment, scratch);
    ASSERT_EQ(thirty.exitCode, 0) << thirty.standardError;
    int reports = 0;
    std::stringstream lines(thirty.standardError);
    for (std::string text; std::getline(lines, text);)
        if (text.rfind("passes ms:", 0) == 0) {
            ++reports;
            std::smatch numbers;
            EXPECT_TRUE(std::regex_match(text, numbers, line)) << text;
            EXPECT_GT(std::stod(numbers[2]), 0.0) << "the fields section always has work";
        }
    EXPECT_EQ(reports, 1);

    const ChildRun twentyNine = RenderFrames(29, environment, scratch);
    ASSERT_EQ(twentyNine.exitCode, 0);
    EXPECT_EQ(twentyNine.standardError.find("passes ms:"), std::string::npos);

    environment.erase("FX_PASS_TIMES");
    const ChildRun off = RenderFrames(30, environment, scratch);
    EXPECT_EQ(off.standardError.find("passes ms:"), std::string::npos);
}

TEST_F(PerfInstrumentationGLTest, MarkerInTheThirdFolderChoosesIt) {
    for (const std::string& folder : folders)
        MakeFolders(folder);
    std::ofstream(folders[2] + "perf_on").close();
    const ChildRun run = RenderUntilLogDue(environment, scratch, [&] { return Exists(folders[2] + "perf.log"); });
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    for (int i : {0, 1, 3})
        EXPECT_FALSE(Exists(folders[i] + "perf.log")) << folders[i];

    // "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)"
    const std::regex format(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (.{16})  ( {0,4}\d+)x(\d+ *) scale 100%  )"
        R"( *\d+\.\d fps  gpu +(-1\.00|\d+\.\d\d) ms \(max +\d+\.\d\d\)  cpu +\d+\.\d\d ms \(max +\d+\.\d\d\))");
    const std::string log = ReadFile(folders[2] + "perf.log");
    ASSERT_FALSE(log.empty());
    std::stringstream lines(log);
    for (std::string text; std::getline(lines, text);) {
        std::smatch fields;
        ASSERT_TRUE(std::regex_match(text, fields, format)) << "[" << text << "]";
        EXPECT_EQ(fields[1], "Vyri Kavlet     ");  // the name padded to 16
        EXPECT_EQ(fields[2], "  480");
        EXPECT_EQ(fields[3], "16   ");
    }
}

TEST_F(PerfInstrumentationGLTest, FirstMarkerInSearchOrderWins) {
    for (const std::string& folder : folders)
        MakeFolders(folder);
    std::ofstream(folders[1] + "perf_on").close();
    std::ofstream(folders[3] + "perf_on").close();
    environment["FX_PERF"] = "1";
    ASSERT_EQ(RenderUntilLogDue(environment, scratch, [&] { return Exists(folders[1] + "perf.log"); }).exitCode, 0);
    EXPECT_TRUE(Exists(folders[1] + "perf.log"));
    EXPECT_FALSE(Exists(folders[3] + "perf.log"));
    EXPECT_FALSE(Exists(folders[0] + "perf.log"));
}

TEST_F(PerfInstrumentationGLTest, SwitchWithoutMarkerLogsToTheFirstFolder) {
    MakeFolders(folders[0]);
    environment["FX_PERF"] = "";
    ASSERT_EQ(RenderUntilLogDue(environment, scratch, [&] { return Exists(folders[0] + "perf.log"); }).exitCode, 0);
    EXPECT_TRUE(Exists(folders[0] + "perf.log"));
}

// The log is capped: once past 1 MB it moves to perf.log.1 (replacing an older one) and a new
// perf.log begins; below that it is appended to (8 KB below: room for every line of the run).
TEST_F(PerfInstrumentationGLTest, LogMovesAsideOncePastOneMegabyte) {
    MakeFolders(folders[0]);
    environment["FX_PERF"] = "1";
    const std::string log = folders[0] + "perf.log";
    for (const std::size_t oldSize : {std::size_t{1} << 20, (std::size_t{1} << 20) - 8192}) {
        SCOPED_TRACE(oldSize);
        const std::string old(oldSize, 'x');
        std::ofstream(log, std::ios::binary) << old;
        std::ofstream(log + ".1", std::ios::binary) << "older";
        const auto lineWritten = [&log] { return ReadFile(log).find("Vyri Kavlet") != std::string::npos; };
        ASSERT_EQ(RenderUntilLogDue(environment, scratch, lineWritten).exitCode, 0);
        const std::string now = ReadFile(log);
        const bool rotated = oldSize >= (std::size_t{1} << 20);
        EXPECT_EQ(ReadFile(log + ".1"), rotated ? old : "older");
        ASSERT_GT(now.size(), rotated ? 0 : oldSize);
        EXPECT_EQ(now.find("Vyri Kavlet"), rotated ? 21u : oldSize + 21u);
    }
}

TEST_F(PerfInstrumentationGLTest, MissingFolderWritesNothingAndFramesStillSucceed) {
    environment["FX_PERF"] = "1";
    const ChildRun run = RenderUntilLogDue(environment, scratch, [] { return false; });
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_GE(FramesMilliseconds(run), 6500.0) << "frames long enough for a line to be due";
    EXPECT_FALSE(Exists(scratch + "/home/Documents"));  // the folder is never created
    EXPECT_FALSE(Exists(folders[0] + "perf.log"));
}

}  // namespace
