/*
 * Handles the file names a render reads and writes: lower-case extensions, whether two names or an
 * output and the inputs reach one file, and numbered names with a single %d conversion. SamePath
 * compares names by resolving only their folders, so outputs not yet created can still be
 * compared, while FirstInputAmong compares the device and inode of files that exist, and
 * RefuseInputFile builds its message on it. NumberedName::Parse fills the prefix, suffix and width
 * that Format and ExistingNumbers read. ExistingNumbers lists the pattern's folder and keeps only
 * names that Format would give back exactly.
 */
#include "tools/fxrender/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

namespace fxrender {

namespace {

// Turns each %% into one % and keeps any other % as it is, setting *stray for it. It never clears
// *stray, so one flag can gather strays over several calls. For example, "a%%b%c" gives "a%b%c"
// with *stray set.
std::string UnescapePercents(const std::string& text, bool* stray) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 1 < text.size() && text[i + 1] == '%')
                ++i;
            else
                *stray = true;
        }
        plain += text[i];
    }
    return plain;
}

}  // namespace

// Only a dot after the last slash counts, so "dir.v2/file" gives an empty string while "a/b.PNG"
// gives "png".
std::string LowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

namespace {

// Only the folder goes through realpath, and the name is appended after it, so a file that does
// not exist yet still resolves when its folder exists. When realpath fails, the path comes back
// unchanged. A leading slash maps to "/" so the root is never an empty folder.
std::string ResolvedPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return path;
    return std::string(resolved) + "/" + name;
}

}  // namespace

// Equal text answers at once, without any realpath call.
bool SamePath(const std::string& first, const std::string& second) {
    return first == second || ResolvedPath(first) == ResolvedPath(second);
}

// Files are matched by device and inode, so different paths or hard links to one file match. Names
// that stat cannot reach are skipped, so an output that does not exist yet is never returned.
std::string FirstInputAmong(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::set<std::pair<dev_t, ino_t>> read;
    for (const std::string& input : inputs) {
        struct stat status {};
        if (stat(input.c_str(), &status) == 0)
            read.insert({status.st_dev, status.st_ino});
    }
    for (const std::string& output : outputs) {
        struct stat status {};
        if (stat(output.c_str(), &status) == 0 && read.count({status.st_dev, status.st_ino}))
            return output;
    }
    return std::string();
}

bool RefuseInputFile(const std::vector<std::string>& inputs, const std::string& input, const std::string& option,
                     const std::string& path, const std::string& what, std::string* error) {
    // True here means writing is allowed: `path` is not one of the inputs.
    if (FirstInputAmong(inputs, {path}).empty())
        return true;
    // A sequence's files are its frames; any other input is its one file.
    const bool frame = inputs.front() != input;
    *error = option + " " + path +
             (frame ? " is a frame of the input " + input : " is the input " + input + " (the same file)") +
             "; name another " + what + " (nothing was written)";
    return false;
}

// Only the stray flag matters here; the unescaped text is discarded. "a%%.png" gives false and
// "a%d.png" gives true.
bool NumberedName::LooksNumbered(const std::string& name) {
    bool stray = false;
    UnescapePercents(name, &stray);
    return stray;
}

// Finds the first % that is not half of a %%, then an optional 0, up to two width digits and a
// 'd'. For "frames/%04d.png": conversion is 7, the '0' at 8 sets zeroPadded, the '4' at 9 gives
// width 4, and the 'd' at 10 ends the conversion.
bool NumberedName::Parse(const std::string& pattern, std::string* error) {
    width = 0;
    std::size_t conversion = std::string::npos;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        conversion = i;
        break;
    }
    std::size_t end = conversion == std::string::npos ? pattern.size() : conversion + 1;
    int digits = 0;
    bool zeroPadded = end < pattern.size() && pattern[end] == '0';
    if (zeroPadded)
        ++end;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) && digits < 2) {
        width = width * 10 + (pattern[end] - '0');
        ++digits;
        ++end;
    }
    bool stray = false;
    // The last test rejects "%4d" (a width without the 0) and "%0d" (a 0 without a width). A third
    // digit, as in "%0123d", leaves end on '3' instead of 'd' and fails, so the width stays at
    // most 99.
    if (conversion == std::string::npos || end >= pattern.size() || pattern[end] != 'd' ||
        (digits > 0) != zeroPadded) {
        *error = "numbered file name " + pattern + " needs one %d or %0Nd (such as frames/%04d.png)";
        return false;
    }
    // The prefix ends at the first unpaired %, so it holds only %% pairs, and a stray % can come
    // only from the suffix.
    prefix = UnescapePercents(pattern.substr(0, conversion), &stray);
    suffix = UnescapePercents(pattern.substr(end + 1), &stray);
    if (stray) {
        *error = "numbered file name " + pattern + " has more than one % conversion (write %% for a percent sign)";
        return false;
    }
    return true;
}

// Pads with zeros up to the width but never cuts digits: with width 4, 7 gives "0007" and 12345
// stays "12345".
std::string NumberedName::Format(std::uint64_t number) const {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return prefix + digits + suffix;
}

// The folder is the prefix up to its last slash, and `start` is the rest of the prefix that each
// entry's name must begin with.
std::vector<std::uint64_t> NumberedName::ExistingNumbers() const {
    const std::size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : prefix.substr(0, slash);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    constexpr std::size_t kMostDigits = 18;  // within 64 bits
    std::vector<std::uint64_t> numbers;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return numbers;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // A name must be longer than start plus suffix, so at least one digit lies between them.
        if (name.size() <= start.size() + suffix.size() || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits = name.substr(start.size(), name.size() - start.size() - suffix.size());
        // Eighteen digits stay below 2^64, and requiring all digits lets strtoull read the whole
        // string.
        if (digits.size() > kMostDigits || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::uint64_t number = std::strtoull(digits.c_str(), nullptr, 10);
        // Only the name this pattern gives the number (img7.png is not frame 7 of img%03d.png).
        if (Format(number).substr(prefix.size() - start.size()) == name)
            numbers.push_back(number);
    }
    closedir(dir);
    // readdir returns entries in no set order, hence the sort.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace fxrender
