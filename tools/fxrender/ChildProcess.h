#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace fxrender {

// The full path of an executable found on PATH, as execvp would find it; empty when none.
std::string FindProgram(const std::string& name);

// A program started from an argument vector with posix_spawnp (never through a shell, so no
// file name can change what runs). One end of a pipe is connected to its standard input or
// output; its standard error goes to an unlinked temporary file, read back for error reports.
class ChildProcess {
public:
    enum class Direction { ToChild, FromChild };

    ChildProcess() = default;
    // A child still running here (an error path) is ended with SIGTERM and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& arguments, Direction direction);
    // Writes everything to its standard input; false when it stopped reading.
    bool Write(const void* data, std::size_t size);
    // Reads exactly size bytes from its standard output. False at the end of the stream
    // (*ended true, also after a partial read) or on a read error (*ended false).
    bool Read(void* data, std::size_t size, bool* ended);
    std::string ReadAll();
    // Closes the pipe and waits; true when the program exited with status 0.
    bool Finish();

    // Why Start or Finish failed: the spawn error, or the program's last standard-error line
    // with its exit status.
    const std::string& Error() const { return error; }

private:
    void ClosePipe();
    std::string LastErrorLine() const;

    pid_t pid = -1;
    int pipeFd = -1;
    int errorFd = -1;
    std::string program;
    std::string error;
};

}  // namespace fxrender
