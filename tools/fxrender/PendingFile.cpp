/*
 * Writes an output through a hidden temporary file so that the final name appears only once the
 * file is complete. Create makes an empty file named .NAME.XXXXXX beside the final path and
 * records both paths. The caller writes to TemporaryPath, then Commit renames it over the final
 * name, or Discard (also run by the destructor) deletes it.
 */
#include "tools/fxrender/PendingFile.h"

#include "tools/fxrender/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fxrender {

namespace {

// umask can only be read by setting it, so it is set to 0 and then restored. With umask 022 the
// mode is 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : finalPath(std::move(other.finalPath)), temporaryPath(std::move(other.temporaryPath)) {
    // Cleared so the moved-from object's destructor does not unlink the file now owned here.
    other.temporaryPath.clear();
}

bool PendingFile::Create(const std::string& path, std::string* error) {
    // Any earlier uncommitted temporary is removed before a new one is made.
    Discard();
    finalPath = path;
    struct stat status {};
    // A folder at the final path is reported here; otherwise only the later rename would fail.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file readable only by its owner; this widens it to what an ordinary new
    // file would get. The descriptor is closed, and the file is written later through
    // TemporaryPath.
    fchmod(fd, NewFileMode());
    close(fd);
    temporaryPath = pattern;
    return true;
}

bool PendingFile::Commit(std::string* error) {
    // rename replaces any existing file at the final name. The temporary path is cleared only on
    // success, so after a failed Commit, Discard still removes the file.
    if (temporaryPath.empty() || std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        *error = "cannot write " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    temporaryPath.clear();
    return true;
}

void PendingFile::Discard() {
    if (!temporaryPath.empty()) {
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
}

bool CreatePendingPng(const std::string& path, const std::string& option, const std::string& what,
                      PendingFile* file, std::string* error) {
    if (LowerExtension(path) != "png") {
        *error = what + " is a PNG: " + option + " " + path + " needs the .png extension";
        return false;
    }
    return file->Create(path, error);
}

}  // namespace fxrender
