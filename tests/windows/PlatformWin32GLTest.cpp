// Platform services, Win32 build: the current WGL context, environment, the Documents folder
// from shell32, settings-folder candidates, UTF-8 and ANSI paths for the wide file functions,
// clocks and local time.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tools/hostkit/WglContext.h"

namespace {

// Converts UTF-8 to a std::wstring in two passes. The first call, with a null buffer, returns the
// needed length including the terminating null, because passing -1 as the length makes the
// converter count it. The second call fills the buffer, and the resize drops that null so the size
// matches the text.
std::wstring Wide(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], count);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// Runs the same two-pass conversion in the other direction, so that wide test paths can be handed
// to the platform functions as UTF-8.
std::string Utf8(const std::wstring& wide) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], count, nullptr, nullptr);
    text.resize(strlen(text.c_str()));
    return text;
}

// Sets (or, with a null value, removes) process environment variables for one test and puts
// the previous values back afterwards.
class EnvironmentGuard {
public:
    // Restores each saved variable: one that existed gets its old text back, even if that text is
    // empty, while one that did not exist is removed by passing a null value.
    ~EnvironmentGuard() {
        for (const auto& saved : previous)
            SetEnvironmentVariableW(saved.first.c_str(), saved.second.first ? saved.second.second.c_str() : nullptr);
    }
    // Only the first Set for a name records the original value, so setting the same variable twice
    // still restores the state from before the test.
    void Set(const char* name, const char* utf8Value) {
        const std::wstring wideName = Wide(name);
        if (!previous.count(wideName)) {
            wchar_t buffer[32768];
            const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer, 32768);
            // An empty variable also yields length zero, so whether it existed is decided by the
            // error code, with ERROR_ENVVAR_NOT_FOUND marking it absent.
            const bool existed = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
            // A length of 32768 or more means the value did not fit, so the buffer is not read and
            // empty text is kept.
            previous[wideName] = {existed, std::wstring(buffer, length < 32768 ? length : 0)};
        }
        SetEnvironmentVariableW(wideName.c_str(), utf8Value ? Wide(utf8Value).c_str() : nullptr);
    }

private:
    // Maps each wide variable name to whether it existed before the test and what its earlier text
    // was.
    std::map<std::wstring, std::pair<bool, std::wstring>> previous;
};

// A fresh folder under the user's temporary folder, removed with what the test put in it.
class TemporaryFolder {
public:
    // The folder name joins the process id with the millisecond tick count, so separate processes
    // or runs get separate folders. created records whether the directory was made, and each test
    // asserts it before use.
    TemporaryFolder() {
        wchar_t base[MAX_PATH + 1] = {0};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"vyrfx-platform-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
        created = CreateDirectoryW(path.c_str(), nullptr) != 0;
    }
    // Files are deleted before the folder because RemoveDirectoryW only removes an empty
    // directory; a registered name that was never created just fails to delete.
    ~TemporaryFolder() {
        for (const std::wstring& file : files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(path.c_str());
    }
    // Registers the name for cleanup and returns its full wide path; the file itself is not
    // created here.
    std::wstring File(const std::wstring& name) {
        files.push_back(path + L"\\" + name);
        return files.back();
    }
    std::wstring path;
    bool created = false;

private:
    std::vector<std::wstring> files;
};

// Opens the file by its wide path in binary mode, so line endings arrive unchanged; a file that
// cannot be opened yields an empty string.
std::string ReadWholeFile(const std::wstring& path) {
    std::string text;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[256];
        size_t count;
        while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        fclose(file);
    }
    return text;
}

// Checks existence through the wide path directly, independent of the platform functions under
// test.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The test expects each Create to leave its new context current, so after the second Create the
// current context is the second one. It stays that way until first.MakeCurrent, and ReleaseCurrent
// brings it back to null.
TEST(PlatformWin32GL, CurrentContextIsWglCurrentContext) {
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
    hostkit::WglContext first;
    ASSERT_TRUE(first.Create()) << first.error();
    hostkit::WglContext second;
    ASSERT_TRUE(second.Create()) << second.error();
    EXPECT_EQ(platform::CurrentGLContext(), second.handle());
    ASSERT_TRUE(first.MakeCurrent()) << first.error();
    EXPECT_EQ(platform::CurrentGLContext(), first.handle());
    EXPECT_NE(first.handle(), second.handle());
    hostkit::WglContext::ReleaseCurrent();
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
}

// The empty variable must count as present with an empty value, while a missing one returns false
// and leaves the output untouched. The calls with a null or empty name pass no output pointer.
TEST(PlatformWin32Environment, ExistsAlsoWhenEmptyAndReadsUtf8) {
    EnvironmentGuard env;
    env.Set("VYRFX_TEST_VALUE", "caf\xC3\xA9 \xE2\x9C\x93");  // "café ✓"
    env.Set("VYRFX_TEST_EMPTY", "");
    env.Set("VYRFX_TEST_MISSING", nullptr);
    std::string value = "unchanged";
    EXPECT_TRUE(platform::GetEnvironment("VYRFX_TEST_VALUE", &value));
    EXPECT_EQ(value, "caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_TRUE(platform::GetEnvironment("VYRFX_TEST_EMPTY", &value));
    EXPECT_EQ(value, "");
    value = "unchanged";
    EXPECT_FALSE(platform::GetEnvironment("VYRFX_TEST_MISSING", &value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_FALSE(platform::GetEnvironment(nullptr));
    EXPECT_FALSE(platform::GetEnvironment(""));
}

TEST(PlatformWin32Settings, DocumentsFolderThenEnvironmentCandidates) {
    const std::string documents = platform::DocumentsFolder();
    ASSERT_FALSE(documents.empty()) << "SHGetFolderPathW found no Documents folder";
    EXPECT_NE(documents.back(), '\\');
    EXPECT_TRUE(platform::FileExists(documents)) << documents;

    EnvironmentGuard env;
    env.Set("OneDrive", "D:\\OneDrive");
    env.Set("USERPROFILE", "");  // set but empty: skipped
    env.Set("PUBLIC", "C:\\Users\\P\xC3\xBA" "blico");
    const std::vector<std::string> expected = {documents + "\\VyrFX\\", "D:\\OneDrive\\Documents\\VyrFX\\",
                                               "C:\\Users\\P\xC3\xBA" "blico\\Documents\\VyrFX\\"};
    EXPECT_EQ(platform::SettingsFolderCandidates(), expected);
}

// The name holds non-ASCII characters, so the file lands under the right name only if the UTF-8
// path is converted to UTF-16 before opening. Appending empty text must still succeed without
// changing the contents, and FileExists must also accept a folder.
TEST(PlatformWin32Files, Utf8NamesReachTheWideFileFunctions) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.created);
    const std::wstring file = folder.File(L"r\u00E9glages \u2713.log");  // "réglages ✓.log"
    const std::string utf8 = Utf8(file);
    EXPECT_FALSE(platform::FileExists(utf8));
    EXPECT_TRUE(platform::AppendToFile(utf8, "first\n"));
    EXPECT_TRUE(platform::AppendToFile(utf8, "second\n"));
    EXPECT_TRUE(platform::AppendToFile(utf8, ""));
    EXPECT_TRUE(Exists(file)) << "not created under its UTF-16 name";
    EXPECT_TRUE(platform::FileExists(utf8));
    EXPECT_EQ(ReadWholeFile(file), "first\nsecond\n");
    EXPECT_TRUE(platform::FileExists(Utf8(folder.path)));
}

TEST(PlatformWin32Files, TextThatIsNotUtf8IsReadAsAnsi) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.created);
    // 0xE9 alone is not UTF-8; in the ANSI code page it is a letter (é in Windows-1252).
    const std::string ansiName = "caf\xE9.log";
    wchar_t wideName[32] = {0};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, ansiName.c_str(), -1, wideName, 32), 0);
    // Cleanup and the existence check use the name as the ANSI code page converts it, which is
    // where the file is expected to appear when the bytes are not valid UTF-8.
    const std::wstring file = folder.File(wideName);
    const std::string path = Utf8(folder.path) + "\\" + ansiName;
    EXPECT_TRUE(platform::AppendToFile(path, "ansi"));
    EXPECT_TRUE(Exists(file)) << "not created under the ANSI reading of its name";
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(ReadWholeFile(file), "ansi");
}

// AppendToFile must fail rather than create the missing VyrFX folder, and both functions must
// reject an empty path.
TEST(PlatformWin32Files, MissingFolderIsNotCreated) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.created);
    const std::string missing = Utf8(folder.path) + "\\VyrFX";
    EXPECT_FALSE(platform::AppendToFile(missing + "\\perf.log", "text"));
    EXPECT_FALSE(platform::FileExists(missing));
    EXPECT_FALSE(Exists(Wide(missing)));
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_FALSE(platform::AppendToFile("", "text"));
}

// The wall clock is bounded by time() read before and after, widened by a second on each side
// because time() counts whole seconds. For example, before = 100 allows ns from 99e9 upward.
TEST(PlatformWin32Clocks, WallClockMonotonicClockAndLocalTime) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t ns = platform::WallClockNanoseconds();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_GE(ns, (before - 1) * 1000000000LL);
    EXPECT_LE(ns, (after + 1) * 1000000000LL);

    const double a = platform::MonotonicSeconds();
    Sleep(20);
    const double b = platform::MonotonicSeconds();
    // The 15 ms lower bound leaves slack below the 20 ms sleep, and the 5 s cap catches a wrong
    // unit such as milliseconds.
    EXPECT_GE(b - a, 0.015);
    EXPECT_LT(b - a, 5.0);

    const std::string text = platform::LocalTimeText();
    // Each d must be a digit and every other character must match exactly, so the text must be a
    // zero-padded year-month-day followed by hours:minutes:seconds.
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    ASSERT_EQ(text.size(), pattern.size()) << text;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        EXPECT_TRUE(pattern[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i]) << text;
}

}  // namespace
