#pragma once
// Shared by the scans of the enumerated specifications.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <dirent.h>

namespace Brellin::File {

struct DirectoryCloser
{
    void operator()(DIR *directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Text made safe to stand literally in a scanf format.
inline std::string escapePercent(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '%')
            escaped += '%';
        escaped += c;
    }
    return escaped;
}

// The frame number of a directory entry. sscanf still matches the text before the number
// and finds the number (white space, sign and the conversion's width as before), but the
// number is converted here: sscanf's own conversion is undefined beyond the range of int.
class FrameScan
{
public:
    // literal: scanf text before the number, percent signs doubled; width: the
    // conversion's width digits as written, empty for none.
    FrameScan(const std::string &literal, const std::string &width)
        : format(literal + "%n%*" + width + "d%n")
    {
    }

    // False when the name does not match, or its number does not fit an int.
    bool read(const char *name, int &frame) const
    {
        int start = -1;
        int end = -1;
        if (std::sscanf(name, format.c_str(), &start, &end) == EOF || end < 0)
            return false;
        // strtoll saturates, and its limits lie beyond int too.
        const long long number =
            std::strtoll(std::string(name + start, name + end).c_str(), nullptr, 10);
        if (number < INT_MIN || number > INT_MAX)
            return false;
        frame = static_cast<int>(number);
        return true;
    }

private:
    std::string format;
};

} // namespace Brellin::File
