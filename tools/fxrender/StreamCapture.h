#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fxrender {

// Everything in an open file, from its start, whatever its read offset.
inline std::string ReadWholeFile(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    off_t offset = 0;
    while ((got = pread(descriptor, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

// Sends everything written to one of the standard streams (the plug-in's log routine prints
// to standard output, and on POSIX its debugger output goes to standard error) into an
// unlinked temporary file until Finish(), which answers the text.
class StreamCapture {
public:
    StreamCapture(int stream, std::FILE* file) : stream(stream), buffered(file) {
        std::fflush(buffered);
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fxrender-log.XXXXXX";
        capture = mkostemp(pattern.data(), O_CLOEXEC);
        if (capture < 0)
            return;
        unlink(pattern.c_str());
        saved = fcntl(stream, F_DUPFD_CLOEXEC, 0);
        if (saved < 0 || dup2(capture, stream) < 0) {
            close(capture);
            capture = -1;
        }
    }
    ~StreamCapture() { Finish(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string Finish() {
        if (capture < 0)
            return std::string();
        std::fflush(buffered);
        dup2(saved, stream);
        close(saved);
        std::string text = ReadWholeFile(capture);
        close(capture);
        capture = -1;
        return text;
    }

private:
    int stream;
    std::FILE* buffered;
    int capture = -1;
    int saved = -1;
};

}  // namespace fxrender
