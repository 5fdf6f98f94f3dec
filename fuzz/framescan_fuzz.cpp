// The frame scans of the enumerated specifications on a folder of outside names, checked
// against a model that reads names the way the scans must, without sscanf: the literal
// text, white space, an optional sign and digits up to the width, and no number beyond int.
// Input: a byte for the form (modulo 3: '#', at signs, "%d"), a byte for the number of at
// signs (1 to 12), then the width's digits, the text before the marker, the text after it
// and up to 12 names, each ending at a NUL byte.

#include "Core/File/enumeratedsequence.h"
#include "fuzz/fuzzinput.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Brellin::File::EnumeratedSequence;
using Brellin::File::EnumeratedSpec;
using BrellinFuzz::expect;

namespace {

// A folder of this process's own under TMPDIR, emptied before every input.
class Folder
{
public:
    Folder() : path(BrellinFuzz::temporaryFolder("framescan")) {}
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    void fill(const std::vector<std::string> &names) const
    {
        for (const auto &entry : std::filesystem::directory_iterator(path))
            std::filesystem::remove(entry.path());
        for (const std::string &name : names) {
            const int file = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
            expect(file >= 0, "an entry is made");
            close(file);
        }
    }

    std::string path;
};

// C locale white space, which is what scanf skips.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The frame a name gives for the text before the number and a width (0: none), or none.
// A '%' of the text, doubled in the format, is read like a conversion: after white space.
std::optional<int> frameOf(const std::string &name, const std::string &before, std::size_t width)
{
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < name.size() && isSpace(name[at]))
            ++at;
    };
    for (char c : before) {
        if (isSpace(c)) {
            skipSpace();
            continue;
        }
        if (c == '%')
            skipSpace();
        if (at == name.size() || name[at] != c)
            return std::nullopt;
        ++at;
    }
    skipSpace();
    const std::size_t end = width == 0 ? name.size() : std::min(name.size(), at + width);
    const bool negative = at < end && name[at] == '-';
    if (at < end && (name[at] == '-' || name[at] == '+'))
        ++at;
    if (at == end || !isDigit(name[at]))
        return std::nullopt;
    // Anything past this cap lies beyond int on either side.
    const long long cap = 1LL << 32;
    long long value = 0;
    for (; at < end && isDigit(name[at]); ++at)
        value = std::min(value * 10 + (name[at] - '0'), cap);
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// How many characters a '#' scan takes for a matching name's digits: from the length of
// the text before the '#' up to the last place of the text after it, else to the end.
std::size_t digitsOf(const std::string &name, const std::string &before, const std::string &after)
{
    std::size_t end = name.size();
    const std::size_t found = after.empty() ? std::string::npos : name.rfind(after);
    if (found != std::string::npos && found >= before.size())
        end = found;
    return end - std::min(before.size(), end);
}

// What the model found in a folder: every frame, and the fewest digits a '#' scan took.
struct Range
{
    std::vector<int> frames;
    std::size_t narrowest = std::string::npos;

    bool found() const { return !frames.empty(); }
    // An empty range is the top of int to the bottom of it.
    int first() const
    {
        return found() ? *std::min_element(frames.begin(), frames.end()) : INT_MAX;
    }
    int last() const { return found() ? *std::max_element(frames.begin(), frames.end()) : INT_MIN; }
};

Range rangeOf(const std::vector<std::string> &names, const std::string &before,
              const std::string &after, std::size_t width)
{
    Range range;
    for (const std::string &name : names) {
        const std::optional<int> frame = frameOf(name, before, width);
        if (!frame)
            continue;
        range.frames.push_back(*frame);
        range.narrowest = std::min(range.narrowest, digitsOf(name, before, after));
    }
    return range;
}

// Decimal digits, capped where they are past the range of int.
long long valueOf(const std::string &digits)
{
    long long value = 0;
    for (char digit : digits)
        value = std::min(value * 10 + (digit - '0'), 1LL << 32);
    return value;
}

// Outside bytes as part of a file name: no '/', and none of the given marker characters.
std::string nameText(std::string text, const std::string &banned, std::size_t limit)
{
    text.resize(std::min(text.size(), limit));
    for (char &c : text) {
        if (c == '/' || banned.find(c) != std::string::npos)
            c = '_';
    }
    return text;
}

std::string digitsOnly(const std::string &text)
{
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), isDigit);
    return digits.substr(0, 24);
}

void checkFrameRange(const Folder &folder, const std::string &pattern, const Range &expected)
{
    int first = 1;
    int last = 2;
    const bool found = EnumeratedSpec::frameRange(folder.path + "/" + pattern, first, last);
    expect(found == expected.found(), "frameRange finds a frame where the model does");
    expect(first == expected.first() && last == expected.last(), "frameRange's first and last");
}

void checkSequence(const Folder &folder, const std::string &name, EnumeratedSpec::SpecType type,
                   const Range &expected)
{
    const EnumeratedSequence sequence(folder.path + "/" + name);
    expect(sequence.type == type, "the sequence has the form it was written in");
    expect(sequence.first == expected.first() && sequence.last == expected.last(),
           "the sequence's first and last");
    if (type == EnumeratedSpec::Hash) {
        const int width =
            expected.narrowest == std::string::npos ? -1 : static_cast<int>(expected.narrowest);
        expect(sequence.width == width, "a '#' sequence learns the narrowest frame's width");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Folder folder;
    BrellinFuzz::Input input(data, size);
    const int form = input.take<std::uint8_t>() % 3;
    const std::size_t atSigns = 1 + input.take<std::uint8_t>() % 12;
    const std::string widthDigits = digitsOnly(input.text());
    // No marker character in the texts around the marker, so that the form stays as
    // written; at signs also take no '%', or the name would read as a "%d" one.
    const std::string before = nameText(input.text(), form == 1 ? "#@%" : "#@", 40);
    const std::string after = nameText(input.text(), "#@%", 40);
    std::vector<std::string> names;
    while (!input.finished() && names.size() < 12) {
        const std::string name = nameText(input.text(), "", 255);
        if (!name.empty() && name != "." && name != "..")
            names.push_back(name);
    }
    folder.fill(names);
    // Always there, and never a frame: no digits.
    names.insert(names.end(), {".", ".."});

    // scanf reads a width of 0, or one beyond int, as none; parse makes the latter plain.
    const bool widthBeyondInt = valueOf(widthDigits) > INT_MAX;
    const std::size_t width = widthBeyondInt ? 0 : static_cast<std::size_t>(valueOf(widthDigits));
    const std::string printfName = before + "%" + widthDigits + "d" + after;
    checkFrameRange(folder, printfName, rangeOf(names, before, after, width));

    if (form == 0)
        checkSequence(folder, before + "#" + after, EnumeratedSpec::Hash,
                      rangeOf(names, before, after, 0));
    else if (form == 1)
        checkSequence(folder, before + std::string(atSigns, '@') + after, EnumeratedSpec::AtSigns,
                      rangeOf(names, before, after, atSigns));
    else if (widthBeyondInt)
        checkSequence(folder, printfName, EnumeratedSpec::Plain, Range());
    else
        checkSequence(folder, printfName, EnumeratedSpec::Printf,
                      rangeOf(names, before, after, width));
    return 0;
}
