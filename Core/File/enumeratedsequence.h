#pragma once

#include "Core/File/enumeratedspec.h"

#include <limits>
#include <string>

namespace Brellin::File {

// A specification with the range of frames found on disk when it was made. An empty
// range is first = the largest int, last = the smallest.
class EnumeratedSequence : public EnumeratedSpec
{
public:
    EnumeratedSequence() = default;
    // Scans the specification's directory. A Hash specification also learns the width
    // the frames on disk use, and throws FileOpen when its directory cannot be opened;
    // the other forms leave the range empty then.
    explicit EnumeratedSequence(const std::string &specification);

    int first = std::numeric_limits<int>::max();
    int last = std::numeric_limits<int>::min();
};

} // namespace Brellin::File
