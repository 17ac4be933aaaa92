// Platform services (POSIX build): environment, settings-folder candidates, files, clocks,
// debugger output and the log routine. No OpenGL context is made here.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "ffglex/Log.h"
#include "platform/Platform.h"

namespace {

// Sets (or, with a null value, removes) environment variables for one test and puts the
// previous values back afterwards.
class EnvironmentGuard {
public:
    // Puts back every variable that Set touched: names that existed before the test, even with an
    // empty value, are set again, and the others are removed, so no test's environment leaks into
    // the next.
    ~EnvironmentGuard() {
        for (const auto& saved : previous) {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
    }
    // Only the first Set of a name records its old value, so setting HOME twice in one test still
    // restores the value from before the test, not the one in between.
    void Set(const char* name, const char* value) {
        if (!previous.count(name)) {
            const char* old = getenv(name);
            // The flag tells unset from set-but-empty, which the string alone cannot, since both
            // are stored as "".
            previous[name] = {old != nullptr, old ? old : ""};
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    // Name to (existed before the test, value it had then).
    std::map<std::string, std::pair<bool, std::string>> previous;
};

// The variables the settings lookups read; tests clear them all first so the machine's own
// environment cannot add or change candidates.
const char* const kSettingsVariables[] = {"XDG_DOCUMENTS_DIR", "HOME", "OneDrive", "USERPROFILE", "PUBLIC"};

void ClearSettingsEnvironment(EnvironmentGuard& env) {
    for (const char* name : kSettingsVariables)
        env.Set(name, nullptr);
}

// mkdtemp fills in the XXXXXX in place and creates the folder; on failure the empty string is
// returned, which each caller checks with ASSERT_FALSE before going on.
std::string MakeTempDir() {
    char pattern[] = "/tmp/vyrfx-platform-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? std::string(dir) : std::string();
}

// Binary mode, so the bytes come back exactly as AppendToFile wrote them.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// A variable set to "" still counts as present and yields "", while a missing one returns false
// and leaves the out value as it was.
TEST(PlatformEnvironment, ExistsAlsoWhenEmpty) {
    EnvironmentGuard env;
    env.Set("VYRFX_TEST_VALUE", "abc");
    env.Set("VYRFX_TEST_EMPTY", "");
    env.Set("VYRFX_TEST_MISSING", nullptr);
    std::string value = "unchanged";
    EXPECT_TRUE(platform::GetEnvironment("VYRFX_TEST_VALUE", &value));
    EXPECT_EQ(value, "abc");
    EXPECT_TRUE(platform::GetEnvironment("VYRFX_TEST_EMPTY", &value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(platform::GetEnvironment("VYRFX_TEST_EMPTY"));
    value = "unchanged";
    EXPECT_FALSE(platform::GetEnvironment("VYRFX_TEST_MISSING", &value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_FALSE(platform::GetEnvironment(nullptr));
}

// With nothing set there is no folder; HOME gains /Documents, and a trailing slash on either
// source is dropped before use.
TEST(PlatformSettings, DocumentsFromXdgThenHome) {
    EnvironmentGuard env;
    ClearSettingsEnvironment(env);
    EXPECT_EQ(platform::DocumentsFolder(), "");

    env.Set("HOME", "/home/vj");
    EXPECT_EQ(platform::DocumentsFolder(), "/home/vj/Documents");
    env.Set("HOME", "/home/vj/");
    EXPECT_EQ(platform::DocumentsFolder(), "/home/vj/Documents");

    env.Set("XDG_DOCUMENTS_DIR", "");  // set but empty: HOME still decides
    EXPECT_EQ(platform::DocumentsFolder(), "/home/vj/Documents");

    env.Set("XDG_DOCUMENTS_DIR", "/data/Docs");
    EXPECT_EQ(platform::DocumentsFolder(), "/data/Docs");
    env.Set("XDG_DOCUMENTS_DIR", "/data/Docs/");
    EXPECT_EQ(platform::DocumentsFolder(), "/data/Docs");
}

// The expected order is the XDG folder, then OneDrive, USERPROFILE and PUBLIC; each of the last
// three gains /Documents, and every candidate ends in /VyrFX/.
TEST(PlatformSettings, CandidatesInOrder) {
    EnvironmentGuard env;
    ClearSettingsEnvironment(env);
    env.Set("XDG_DOCUMENTS_DIR", "/data/Docs");
    env.Set("OneDrive", "/cloud/OneDrive");
    env.Set("USERPROFILE", "/users/vj");
    env.Set("PUBLIC", "/users/Public");
    const std::vector<std::string> expected = {
        "/data/Docs/VyrFX/",
        "/cloud/OneDrive/Documents/VyrFX/",
        "/users/vj/Documents/VyrFX/",
        "/users/Public/Documents/VyrFX/",
    };
    EXPECT_EQ(platform::SettingsFolderCandidates(), expected);
}

// An empty OneDrive is skipped just like an unset one; with XDG unset, HOME's Documents folder
// takes the first place.
TEST(PlatformSettings, UnsetAndEmptyVariablesAreSkipped) {
    EnvironmentGuard env;
    ClearSettingsEnvironment(env);
    EXPECT_TRUE(platform::SettingsFolderCandidates().empty());

    env.Set("HOME", "/home/vj");
    env.Set("OneDrive", "");
    env.Set("PUBLIC", "/users/Public");
    const std::vector<std::string> expected = {"/home/vj/Documents/VyrFX/", "/users/Public/Documents/VyrFX/"};
    EXPECT_EQ(platform::SettingsFolderCandidates(), expected);
}

// Both candidates lie inside a fresh, empty folder; listing them must create neither them nor a
// Documents folder, and the final rmdir only succeeds because the folder is still empty.
TEST(PlatformSettings, CandidatesAreNeverCreated) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    EnvironmentGuard env;
    ClearSettingsEnvironment(env);
    env.Set("XDG_DOCUMENTS_DIR", dir.c_str());
    env.Set("USERPROFILE", dir.c_str());
    const auto folders = platform::SettingsFolderCandidates();
    ASSERT_EQ(folders.size(), 2u);
    for (const auto& folder : folders)
        EXPECT_FALSE(platform::FileExists(folder)) << folder;
    EXPECT_FALSE(platform::FileExists(dir + "/Documents"));
    rmdir(dir.c_str());
}

// The first append creates the file and later ones add to its end; an empty append still reports
// success and adds nothing.
TEST(PlatformFiles, AppendCreatesAndAppends) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/perf.log";
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_TRUE(platform::AppendToFile(path, "first line\n"));
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_TRUE(platform::AppendToFile(path, "second line\n"));
    EXPECT_TRUE(platform::AppendToFile(path, ""));
    EXPECT_EQ(ReadFile(path), "first line\nsecond line\n");
    EXPECT_TRUE(platform::FileExists(dir));  // folders exist too
    unlink(path.c_str());
    rmdir(dir.c_str());
}

// The path goes through as UTF-8 bytes, here a two-byte and a three-byte character.
TEST(PlatformFiles, Utf8Paths) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/r\xC3\xA9glages \xE2\x9C\x93.txt";  // "réglages ✓.txt"
    EXPECT_TRUE(platform::AppendToFile(path, "x"));
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(ReadFile(path), "x");
    unlink(path.c_str());
    rmdir(dir.c_str());
}

// A missing parent folder makes the append fail rather than be created, and an empty path fails
// both calls.
TEST(PlatformFiles, MissingFolderIsNotCreated) {
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string folder = dir + "/VyrFX";
    EXPECT_FALSE(platform::AppendToFile(folder + "/perf.log", "text"));
    EXPECT_FALSE(platform::FileExists(folder));
    EXPECT_FALSE(platform::FileExists(folder + "/perf.log"));
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_FALSE(platform::AppendToFile("", "text"));
    rmdir(dir.c_str());
}

// Read between two readings of the same clock through the standard library. (time() would not
// do: it reads the coarse clock, which can lag the fine one by a few milliseconds across a
// second's boundary.)
TEST(PlatformClocks, WallClockIsNanosecondsSinceEpoch) {
    // The same clock and unit as the call under test, so the platform reading must fall between
    // two of these.
    const auto sinceEpoch = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = sinceEpoch();
    const std::int64_t ns = platform::WallClockNanoseconds();
    const std::int64_t after = sinceEpoch();
    EXPECT_GE(ns, before);
    EXPECT_LE(ns, after);
    EXPECT_GT(before, 1600000000LL * 1000000000LL) << "seconds since 1970, not since boot";
}

// A 20 ms sleep must show as at least 15 ms, leaving room for coarse timers, and under 5 s; then
// 1000 back-to-back reads must never go backwards.
TEST(PlatformClocks, MonotonicAdvances) {
    const double a = platform::MonotonicSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double b = platform::MonotonicSeconds();
    EXPECT_GE(b - a, 0.015);
    EXPECT_LT(b - a, 5.0);
    double last = b;
    for (int i = 0; i < 1000; ++i) {
        const double now = platform::MonotonicSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

// Each 'd' in the pattern must be a digit and every other character must match exactly, so the
// text is a fixed 19 characters.
TEST(PlatformClocks, LocalTimeText) {
    const std::string text = platform::LocalTimeText();
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    ASSERT_EQ(text.size(), pattern.size()) << text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd')
            EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
        else
            EXPECT_EQ(text[i], pattern[i]) << text;
    }
    // The year is compared with the C library's own local time, read right after.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);
    EXPECT_EQ(text.substr(0, 4), year);
}

// No context is made in this process, so none can be current.
TEST(PlatformGL, NoContextCurrent) {
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
}

// A null message writes nothing, and no newline is added to the text.
TEST(PlatformOutput, DebuggerOutputGoesToStandardError) {
    testing::internal::CaptureStderr();
    platform::DebuggerOutput("to the debugger");
    platform::DebuggerOutput(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the debugger");
}

// Both streams are captured at once, so one call must write the message, with a newline added, to
// each.
TEST(PlatformOutput, LogMessageWritesBothLines) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ffglex::LogMessage("Fragment Shader error: something");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Fragment Shader error: something\n");
    EXPECT_EQ(err, "Fragment Shader error: something\n");
}
