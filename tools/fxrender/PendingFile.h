#pragma once

#include <string>

namespace fxrender {

// An output file written under a temporary name in the folder of its final name and
// renamed over it only by Commit(), so a failed or interrupted run leaves nothing
// half-written under the final name. The temporary file is removed unless committed.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file (permissions as the umask allows, like any new file);
    // false with a reason when the folder cannot be written.
    bool Create(const std::string& finalPath, std::string* error);
    bool Commit(std::string* error);
    void Discard();

    const std::string& TemporaryPath() const { return temporaryPath; }
    const std::string& FinalPath() const { return finalPath; }

private:
    std::string finalPath;
    std::string temporaryPath;
};

// A pending PNG named by an option (such as --sheet): false with a reason when the name
// does not end in .png or the folder cannot be written.
bool CreatePendingPng(const std::string& path, const std::string& option, const std::string& what,
                      PendingFile* file, std::string* error);

}  // namespace fxrender
