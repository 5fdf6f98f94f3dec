#include "Core/File/enumeratedsequence.h"

#include "Core/Base/stringtools.h"
#include "Core/Exception/fileexception.h"
#include "Core/File/directoryscan_p.h"

#include <algorithm>

namespace Brellin::File {

namespace {

// The digits of a matching name: after the text before the '#', up to the last place
// the text after it occurs.
std::size_t digitCount(const std::string &entry, const std::string &namePrefix,
                       const std::string &nameSuffix)
{
    // For "shot.0012.exr" with "shot." and ".exr" the suffix starts at 9 and the prefix has 5
    // characters, giving 4 digits.
    std::size_t end = nameSuffix.empty() ? std::string::npos : entry.rfind(nameSuffix);
    if (end == std::string::npos || end < namePrefix.size())
        end = entry.size();
    return end - std::min(namePrefix.size(), end);
}

} // namespace

EnumeratedSequence::EnumeratedSequence(const std::string &specification)
    : EnumeratedSpec(specification)
{
    parse(specification);
    if (type == Plain)
        return;
    if (type != Hash) {
        frameRange(printfPattern(), first, last);
        return;
    }

    std::string dir = dirName(specification);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    const std::string name = baseName(specification);
    const auto hash = name.find('#');
    const std::string namePrefix = name.substr(0, hash);
    const std::string nameSuffix = name.substr(hash + 1);
    const FrameScan scan(escapePercent(namePrefix), "");

    const DirectoryHandle entries(opendir(dir.c_str()));
    if (!entries)
        throw Exceptions::File::FileOpen("unknown()", "Core/File/src/brFileTools", 455,
                                         "Cannot find directory in file spec ", specification);
    std::size_t narrowest = std::string::npos;
    while (const dirent *entry = readdir(entries.get())) {
        int frame = 0;
        if (!scan.read(entry->d_name, frame))
            continue;
        first = std::min(first, frame);
        last = std::max(last, frame);
        narrowest = std::min(narrowest, digitCount(entry->d_name, namePrefix, nameSuffix));
    }
    if (narrowest != std::string::npos)
        width = static_cast<int>(narrowest);
}

} // namespace Brellin::File
