#include "tools/fxrender/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

#include "tools/fxrender/StreamCapture.h"

namespace fxrender {

namespace {

// How much lower than ours the children's scheduling priority is.
constexpr int kChildNiceness = 10;

// An anonymous file for a child's standard error: created in the temporary folder and
// unlinked at once, so nothing is left behind whatever happens.
int AnonymousFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fxrender-stderr.XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

ChildProcess::~ChildProcess() {
    ClosePipe();
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (errorFd >= 0)
        close(errorFd);
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, Direction direction) {
    program = arguments.empty() ? std::string() : arguments[0];
    int ends[2];
    if (arguments.empty() || pipe2(ends, O_CLOEXEC) != 0) {
        error = "cannot start " + program + ": " + std::strerror(errno);
        return false;
    }
    errorFd = AnonymousFile();
#ifdef F_SETPIPE_SZ
    // Frames cross in a few large chunks instead of dozens of 64 KB ones, each of which wakes
    // the other side: 1 MB, the most an unprivileged process may ask for by default (best
    // effort: the system's limit may be lower).
    fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
#endif
    const bool toChild = direction == Direction::ToChild;
    const int childEnd = toChild ? ends[0] : ends[1];
    pipeFd = toChild ? ends[1] : ends[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, toChild ? STDIN_FILENO : STDOUT_FILENO);
    if (!toChild)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // This process ignores SIGPIPE to see a stopped child as a failed write; the child gets
    // the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (result != 0) {
        pid = -1;
        ClosePipe();
        error = "cannot start " + program + ": " + std::strerror(result);
        return false;
    }
    // The encoder or decoder works in the plug-in's gaps: on a machine whose software OpenGL
    // uses every core, a child preempting its threads costs the whole frame (best effort).
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(ours + kChildNiceness, 19));
    return true;
}

bool ChildProcess::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(pipeFd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ChildProcess::Read(void* data, std::size_t size, bool* ended) {
    char* bytes = static_cast<char*>(data);
    *ended = false;
    while (size > 0) {
        const ssize_t got = read(pipeFd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) {
            *ended = true;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string ChildProcess::ReadAll() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::Finish() {
    ClosePipe();
    if (pid <= 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    const std::string line = LastErrorLine();
    error = program + " failed (" + how + ")" + (line.empty() ? "" : ": " + line);
    return false;
}

void ChildProcess::ClosePipe() {
    if (pipeFd >= 0) {
        close(pipeFd);
        pipeFd = -1;
    }
}

std::string ChildProcess::LastErrorLine() const {
    if (errorFd < 0)
        return std::string();
    std::string text = ReadWholeFile(errorFd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const std::size_t lineStart = text.find_last_of("\r\n");
    return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

}  // namespace fxrender
