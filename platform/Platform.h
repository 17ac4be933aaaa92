// The few operating-system services the plug-in needs, behind one small interface:
// a POSIX implementation (used on Linux) and a Win32 one, chosen at compile time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Handle of the OpenGL context current on this thread (WGL on Windows; EGL or GLX
// elsewhere, whichever is current); null when none is. Keys per-context caches.
void* CurrentGLContext();

// Writes text to the debugger output (OutputDebugStringA on Windows, standard error elsewhere).
void DebuggerOutput(const char* text);

// True when the environment variable exists (also when its value is empty); its value goes to *value.
bool GetEnvironment(const char* name, std::string* value = nullptr);

// System wall clock, nanoseconds since the epoch. It may step backwards when the clock is set.
std::int64_t WallClockNanoseconds();

// Monotonic clock in seconds, for measuring intervals.
double MonotonicSeconds();

// The user's Documents folder with no trailing separator; empty when unknown.
std::string DocumentsFolder();

// Settings folders in the order they are searched, each ending in a separator:
// the Documents folder + "VyrFX", then OneDrive, USERPROFILE and PUBLIC + "Documents/VyrFX".
std::vector<std::string> SettingsFolderCandidates();

// UTF-8 paths (on Windows, bytes that are not valid UTF-8 are read in the ANSI code page).
// Existence of a file or folder; appending text to a file (created when missing, its folder
// never is). AppendToFile answers false when the file cannot be opened or written.
bool FileExists(const std::string& utf8Path);
bool AppendToFile(const std::string& utf8Path, const std::string& text);
// The size of a file in bytes, -1 when it cannot be read. MoveFileReplacing renames a file,
// replacing one already at the new name; false when that fails.
std::int64_t FileSize(const std::string& utf8Path);
bool MoveFileReplacing(const std::string& fromUtf8Path, const std::string& toUtf8Path);

// Local time as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimeText();

}  // namespace platform
