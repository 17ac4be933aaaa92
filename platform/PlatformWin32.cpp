// Win32 implementation of the platform services. Builds with MSVC and MinGW-w64; links only
// kernel32 and opengl32 (shell32 is loaded at run time for the Documents folder lookup).
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "platform/Platform.h"

#if defined(_MSC_VER)
#pragma comment(lib, "opengl32.lib")
#endif

namespace platform {

namespace {

// SHGetFolderPathW(HWND, int csidl, HANDLE token, DWORD flags, LPWSTR path).
typedef HRESULT(WINAPI* SHGetFolderPathWFn)(HWND, int, HANDLE, DWORD, LPWSTR);
const int kCsidlPersonal = 5;           // CSIDL_PERSONAL: the user's Documents folder
const DWORD kShgfpTypeCurrent = 0;      // SHGFP_TYPE_CURRENT

// UTF-16 to UTF-8; empty on failure.
std::string Utf8FromWide(const wchar_t* wide) {
    if (!wide || !*wide)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string text(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], bytes, nullptr, nullptr) <= 0)
        return std::string();
    text.resize(static_cast<size_t>(bytes) - 1);  // drop the terminator
    return text;
}

// UTF-8 (or, with codePage CP_ACP, ANSI) to UTF-16; false when the text cannot be converted.
bool WideFromMultiByte(const std::string& text, UINT codePage, std::wstring* wide) {
    wide->clear();
    if (text.empty())
        return true;
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int count = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0)
        return false;
    wide->resize(static_cast<size_t>(count));
    if (MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), &(*wide)[0], count) != count) {
        wide->clear();
        return false;
    }
    return true;
}

// A path for the wide-character file functions: UTF-8, or, when the bytes are not valid UTF-8,
// text in the ANSI code page (what narrow Windows APIs and older hosts hand over).
bool WidePath(const std::string& path, std::wstring* wide) {
    if (path.empty())
        return false;
    if (!WideFromMultiByte(path, CP_UTF8, wide) && !WideFromMultiByte(path, CP_ACP, wide))
        return false;
    return !wide->empty();
}

// An environment variable read as UTF-16 and handed back as UTF-8 (non-ASCII profile paths
// survive); empty when unset.
std::string EnvironmentUtf8(const char* name) {
    std::wstring wideName;
    if (!WideFromMultiByte(name, CP_UTF8, &wideName) || wideName.empty())
        return std::string();
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return std::string();
    std::wstring value(static_cast<size_t>(needed), L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
    if (length == 0 || length >= needed)
        return std::string();
    value.resize(length);
    return Utf8FromWide(value.c_str());
}

}  // namespace

void* CurrentGLContext() {
    return reinterpret_cast<void*>(wglGetCurrentContext());
}

void DebuggerOutput(const char* text) {
    if (!text)
        return;
    OutputDebugStringA(text);
}

bool GetEnvironment(const char* name, std::string* value) {
    if (!name || !*name)
        return false;
    std::wstring wideName;
    if (!WideFromMultiByte(name, CP_UTF8, &wideName))
        return false;
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        // An empty value answers 0 with no error; a missing one sets ERROR_ENVVAR_NOT_FOUND.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return false;
        if (value)
            value->clear();
        return true;
    }
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], needed);
    if (length >= needed)
        return false;  // changed between the two calls
    wide.resize(length);
    if (value)
        *value = Utf8FromWide(wide.c_str());
    return true;
}

std::int64_t WallClockNanoseconds() {
    FILETIME fileTime;
    GetSystemTimeAsFileTime(&fileTime);
    ULARGE_INTEGER ticks;  // 100 ns intervals since 1601-01-01 UTC
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    const std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns
    return (static_cast<std::int64_t>(ticks.QuadPart) - kEpochDifference) * 100;
}

double MonotonicSeconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0)
            f.QuadPart = 1;
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const long long whole = counter.QuadPart / frequency.QuadPart;
    const long long rest = counter.QuadPart % frequency.QuadPart;
    return static_cast<double>(whole) + static_cast<double>(rest) / static_cast<double>(frequency.QuadPart);
}

std::string DocumentsFolder() {
    // shell32 is loaded at run time so that the plug-in does not link it.
    HMODULE shell32 = LoadLibraryW(L"shell32.dll");
    if (!shell32)
        return std::string();
    std::string folder;
    SHGetFolderPathWFn getFolderPath =
        reinterpret_cast<SHGetFolderPathWFn>(reinterpret_cast<void*>(GetProcAddress(shell32, "SHGetFolderPathW")));
    if (getFolderPath) {
        wchar_t path[MAX_PATH + 1] = {0};
        if (SUCCEEDED(getFolderPath(nullptr, kCsidlPersonal, nullptr, kShgfpTypeCurrent, path))) {
            path[MAX_PATH] = L'\0';
            folder = Utf8FromWide(path);
        }
    }
    FreeLibrary(shell32);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.erase(folder.size() - 1);
    return folder;
}

std::vector<std::string> SettingsFolderCandidates() {
    std::vector<std::string> folders;
    const std::string documents = DocumentsFolder();
    if (!documents.empty())
        folders.push_back(documents + "\\VyrFX\\");
    const char* const names[] = {"OneDrive", "USERPROFILE", "PUBLIC"};
    for (const char* name : names) {
        const std::string base = EnvironmentUtf8(name);
        if (!base.empty())
            folders.push_back(base + "\\Documents\\VyrFX\\");
    }
    return folders;
}

bool FileExists(const std::string& utf8Path) {
    std::wstring wide;
    if (!WidePath(utf8Path, &wide))
        return false;
    struct _stat64 info;
    return _wstat64(wide.c_str(), &info) == 0;
}

std::int64_t FileSize(const std::string& utf8Path) {
    std::wstring wide;
    struct _stat64 info;
    if (!WidePath(utf8Path, &wide) || _wstat64(wide.c_str(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool MoveFileReplacing(const std::string& fromUtf8Path, const std::string& toUtf8Path) {
    std::wstring from, to;
    return WidePath(fromUtf8Path, &from) && WidePath(toUtf8Path, &to) &&
           MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool AppendToFile(const std::string& utf8Path, const std::string& text) {
    std::wstring wide;
    if (!WidePath(utf8Path, &wide))
        return false;
    FILE* file = _wfopen(wide.c_str(), L"ab");
    if (!file)
        return false;
    const size_t written = text.empty() ? 0 : fwrite(text.data(), 1, text.size(), file);
    const bool closed = fclose(file) == 0;
    return written == text.size() && closed;
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_s(&local, &now) != 0)
        return std::string();
    char buffer[32] = {0};
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::string();
    return buffer;
}

}  // namespace platform

#endif  // _WIN32
