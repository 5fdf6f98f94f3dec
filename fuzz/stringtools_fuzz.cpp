// The string tools' number formatting and path helpers on outside values. Numbers are
// checked against the standard stream wherever it can still hold the text on its stack.
// Input: int value, int width, char fill, int precision, float bits, double, char
// separator, then the path and a pattern, each ending at a NUL byte.

#include "Core/Base/stringtools.h"
#include "fuzz/fuzzinput.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

using namespace Brellin;
using BrellinFuzz::expect;

namespace {

// The stream pads and formats on its stack; this far it is safe to compare with.
constexpr int streamSafe = 1 << 16;

void checkWidth(int value, int width, char fill)
{
    if (width > BrellinFuzz::maxWidth)
        return;
    const std::string text = toString(value, width, fill);
    if (width <= streamSafe) {
        std::ostringstream stream;
        setFillWidth(stream, width, fill) << value;
        expect(text == stream.str(), "a field as the stream pads it");
    } else {
        const std::string digits = toString(value);
        expect(text.size() == static_cast<std::size_t>(width), "a wide field is whole");
        expect(text.compare(text.size() - digits.size(), digits.size(), digits) == 0,
               "the digits end a wide field");
    }
}

void checkNotation(float value, int precision, bool scientific)
{
    if (precision > BrellinFuzz::maxWidth)
        return;
    const std::string text = toString(value, precision, scientific);
    if (precision <= streamSafe) {
        std::ostringstream stream;
        if (scientific)
            showScientific(stream);
        else
            showFixed(stream);
        setStreamPrecision(stream, precision) << value;
        expect(text == stream.str(), "a notation as the stream writes it");
    } else {
        expect(text.size() > static_cast<std::size_t>(precision) || !std::isfinite(value),
               "a long notation holds all its digits");
    }
}

void checkPath(const std::string &path, const std::string &pattern, char separator)
{
    const std::string extension = fileExtension(path, separator);
    expect(extension.empty() ||
               (extension[0] == separator &&
                path.compare(path.size() - extension.size(), extension.size(), extension) == 0),
           "an extension is the path's end from a separator");
    expect(removeExtension(path) + fileExtension(path, '.') == path,
           "the path less its extension, and the extension");

    const std::string base = baseName(path);
    const std::string dir = dirName(path);
    expect(base.find('/') == std::string::npos, "a base name holds no slash");
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        expect(dir == "." && base == path, "a name without a slash is in '.'");
    else if (slash == 0)
        expect(dir == "/" && "/" + base == path, "a name at the root");
    else
        expect(dir + "/" + base == path, "directory, slash and base name");

    const std::string cut = cutAtLast(path, pattern);
    expect(path.compare(0, cut.size(), cut) == 0, "a cut keeps the path's start");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BrellinFuzz::Input input(data, size);
    const auto value = input.take<int>();
    const auto width = input.take<int>();
    const auto fill = input.take<char>();
    const auto precision = input.take<int>();
    const auto single = input.take<float>();
    const auto number = input.take<double>();
    const auto separator = input.take<char>();
    const std::string path = input.text();
    const std::string pattern = input.text();

    expect(toString(value) == std::to_string(value), "an int in decimal");
    checkWidth(value, width, fill);
    checkNotation(single, precision, false);
    checkNotation(single, precision, true);
    // The C library fills four bytes per digit of precision here, printed or not: a wide
    // one costs only time.
    if (precision <= streamSafe) {
        toString(single, precision);
        toString(number, precision);
    }
    checkPath(path, pattern, separator);
    return 0;
}
