#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxrender {

// The extension after the last dot of the file name, in lower case; empty when there is none.
std::string LowerExtension(const std::string& path);

// True when two names reach the same file: the same name in the same folder once the folders'
// links and dots are resolved (the files need not exist yet).
bool SamePath(const std::string& first, const std::string& second);

// The first of `outputs` that is one of the files `inputs` names (the same file, whatever the
// path or link it is reached through); empty when none is.
std::string FirstInputAmong(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Refuses (false with *error) writing `path`, named by `option` (such as --output), when it is
// one of `inputs`, the files the input `input` reads: "name another <what>".
bool RefuseInputFile(const std::vector<std::string>& inputs, const std::string& input, const std::string& option,
                     const std::string& path, const std::string& what, std::string* error);

// A numbered file name such as frames/%04d.png: one %d conversion, optionally zero-padded
// to a width (%04d); %% stands for a percent sign. Formatted here, never by printf, so a
// file name cannot bring in other conversions.
class NumberedName {
public:
    // True when the name has a % that is not part of %%: it is meant as a numbered name.
    static bool LooksNumbered(const std::string& name);

    bool Parse(const std::string& pattern, std::string* error);
    std::string Format(std::uint64_t number) const;
    // The numbers whose names exist in the pattern's folder, in order.
    std::vector<std::uint64_t> ExistingNumbers() const;

private:
    std::string prefix;
    std::string suffix;
    int width = 0;
};

}  // namespace fxrender
