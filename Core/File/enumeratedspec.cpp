#include "Core/File/enumeratedspec.h"

#include "Core/Base/stringtools.h"
#include "Core/File/filetests.h"
#include "Core/File/directoryscan_p.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

namespace Brellin::File {

namespace {

bool allDigits(const std::string &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Decimal digits to a width; false when they do not fit an int.
bool toWidth(const std::string &digits, int &width)
{
    long long value = 0;
    for (char digit : digits) {
        // Testing after each digit keeps value far below the limit of long long, however long the
        // digit string is.
        value = value * 10 + (digit - '0');
        if (value > INT_MAX)
            return false;
    }
    width = static_cast<int>(value);
    return true;
}

// The pattern's only conversion is "%", digits and "d" at its last '%', the way parse
// reads a Printf specification; every other '%' is part of a name. Without one no name
// matches.
std::optional<FrameScan> frameScanOf(const std::string &name)
{
    const auto percent = name.rfind('%');
    if (percent == std::string::npos)
        return std::nullopt;
    const auto d = name.find('d', percent);
    if (d == std::string::npos)
        return std::nullopt;
    const std::string width = name.substr(percent + 1, d - percent - 1);
    if (!allDigits(width))
        return std::nullopt;
    return FrameScan(escapePercent(name.substr(0, percent)), width);
}

} // namespace

EnumeratedSpec::EnumeratedSpec(const std::string &specification) : spec(specification) {}

EnumeratedSpec::EnumeratedSpec(const std::string &specification, int width) : spec(specification)
{
    parse(specification);
    if (width != -1)
        this->width = width;
}

EnumeratedSpec::EnumeratedSpec(const std::string &specification, const EnumeratedSpec &model)
    : spec(specification)
{
    parse(specification);
    // At-sign and printf markers state their own width, so only '#' borrows one.
    if (type == Hash)
        width = model.width;
}

void EnumeratedSpec::parse(const std::string &specification)
{
    std::string dir = dirName(specification);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    const std::string name = baseName(specification);

    auto makePlain = [&] {
        type = Plain;
        prefix = specification;
        suffix.clear();
    };
    // The marker occupies start up to, but not including, end. For "/shots/a.#.exr" the prefix
    // becomes "/shots/a." and the suffix ".exr".
    auto makeMarked = [&](SpecType markerType, std::size_t start, std::size_t end) {
        type = markerType;
        prefix = dir + name.substr(0, start);
        suffix = name.substr(end);
    };

    // Markers are tried in the order '#', '%', '@', and the first kind found decides, even when it
    // proves malformed. A '#' says nothing about digits, so width keeps its earlier value.
    if (const auto hash = name.find('#'); hash != std::string::npos) {
        if (name.find('#', hash + 1) != std::string::npos)
            return makePlain();
        return makeMarked(Hash, hash, hash + 1);
    }
    if (const auto percent = name.rfind('%'); percent != std::string::npos) {
        const auto d = name.find('d', percent);
        if (d == std::string::npos)
            return makePlain();
        const std::string digits = name.substr(percent + 1, d - percent - 1);
        if (!allDigits(digits))
            return makePlain();
        int parsedWidth = -1;
        // Leading zeros are dropped before the conversion: "%04d" gives width 4, while "%d" and
        // "%00d" have no significant digit and keep -1.
        const auto significant = digits.find_first_not_of('0');
        if (significant != std::string::npos && !toWidth(digits.substr(significant), parsedWidth))
            return makePlain();
        width = parsedWidth;
        return makeMarked(Printf, percent, d + 1);
    }
    if (const auto firstAt = name.find('@'); firstAt != std::string::npos) {
        const auto lastAt = name.rfind('@');
        width = static_cast<int>(lastAt - firstAt + 1);
        // The at signs must form one run. "f@@@@.exr" has its first other character after the last
        // '@' and gets width 4; "a@b@" has one in between and becomes plain.
        if (name.find_first_not_of('@', firstAt) < lastAt)
            return makePlain();
        return makeMarked(AtSigns, firstAt, lastAt + 1);
    }
    makePlain();
}

std::string EnumeratedSpec::fileName(int frame) const
{
    if (type == Plain)
        return prefix;
    return prefix + toString(frame, width, '0') + suffix;
}

bool EnumeratedSpec::allFramesExist(int first, int last, int step) const
{
    // The wider type lets the step pass the int limits without overflow. With first 1, last 10 and
    // step 4 the frames tested are 1, 5, 9 and 13.
    for (long long frame = first;; frame += step) {
        // A frame beyond the range of int cannot be named, so it is missing.
        if (frame < INT_MIN || frame > INT_MAX)
            return false;
        if (!fileExists(fileName(static_cast<int>(frame))))
            return false;
        if (step == 0 || (step > 0 && frame >= last) || (step < 0 && frame <= last))
            return true;
    }
}

std::string EnumeratedSpec::printfPattern() const
{
    if (type == Plain || type == Printf)
        return spec;
    // Width 4 yields "%04d"; a width of 0 or less yields "%d".
    const std::string widthText = width > 0 ? "0" + toString(width) : std::string();
    return prefix + "%" + widthText + "d" + suffix;
}

bool EnumeratedSpec::frameRange(const std::string &pattern, int &first, int &last)
{
    const DirectoryHandle entries(opendir(dirName(pattern).c_str()));
    if (!entries)
        return false;
    first = INT_MAX;
    last = INT_MIN;
    const std::optional<FrameScan> scan = frameScanOf(baseName(pattern));
    if (!scan)
        return false;
    // Its own flag: a lone frame at the top of int leaves first where it started.
    bool found = false;
    while (const dirent *entry = readdir(entries.get())) {
        int frame = 0;
        if (scan->read(entry->d_name, frame)) {
            first = std::min(first, frame);
            last = std::max(last, frame);
            found = true;
        }
    }
    return found;
}

} // namespace Brellin::File
