/*
 * Compares, copies, trims, splits and converts byte strings, prints numbers as text and takes file
 * paths apart. The comparisons of zero-terminated strings share one loop that is handed the
 * widening of a byte, and that choice fixes where bytes above 127 sort. The std::string functions
 * return a new string and leave their argument alone; the pointer copies write into memory the
 * caller supplies, except duplicateString, which allocates. Numbers go through a fresh string
 * stream, and padding or surplus zeros are added to the finished text.
 */
#include "Core/Base/stringtools.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Brellin {

namespace {

const char trimSet[] = " \t\f\v\n\r";
// Unlike trimSet this has no vertical tab, so parseBool does not find a truth word that stands
// behind one.
const char parseSet[] = "\t \n\r\f";

// Callers pass a difference that is not zero; a zero would come out as -1.
int sign(int difference)
{
    return difference > 0 ? 1 : -1;
}

template <typename Byte, typename Widen>
int compareWith(const Byte *a, const Byte *b, Widen widen)
{
    // The end needs no test of its own when the lengths differ: "ab" against "abc" compares 0 with
    // 'c' at index 2 and yields -1. The zero test after the comparison therefore sees equal bytes,
    // and neither string is read past its terminator.
    for (int i = 0;; ++i) {
        const int left = widen(a[i]);
        const int right = widen(b[i]);
        if (left != right)
            return sign(left - right);
        if (a[i] == 0)
            return 0;
    }
}

int lowered(int value)
{
    return std::tolower(value);
}

template <typename Byte>
Byte *copyTerminated(Byte *destination, const Byte *source)
{
    int i = 0;
    // The test comes after the copy, so the terminator is copied too, even from an empty source.
    // The destination needs room for the length plus one.
    do {
        destination[i] = source[i];
    } while (source[i++] != 0);
    return destination;
}

template <typename Convert>
std::string mapBytes(const std::string &text, Convert convert)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        result += static_cast<char>(convert(static_cast<int>(static_cast<signed char>(c))));
    return result;
}

// A float's exact decimal expansion ends within 149 digits after the point (112
// significant ones), so every digit asked for beyond this many is a zero. The stream
// builds a notation in buffers on the stack, which one of some megabytes overflows: the
// zeros beyond are added here instead.
constexpr int exactFloatDigits = 160;

// isspace is defined for EOF and unsigned char values; without the cast a byte above 127 could
// reach it as a negative number.
bool isSpaceByte(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

int stringLength(const char *text)
{
    return static_cast<int>(std::strlen(text));
}

// Bytes count as signed here: 0xE9 is -23 and sorts before 'a' (97). In the unsigned overload the
// same byte is 233 and sorts after it.
int compareStrings(const char *a, const char *b)
{
    return compareWith(a, b, [](char c) { return static_cast<int>(static_cast<signed char>(c)); });
}

int compareStrings(const unsigned char *a, const unsigned char *b)
{
    return compareWith(a, b, [](unsigned char c) { return static_cast<int>(c); });
}

int compareStringsNoCase(const char *a, const char *b)
{
    return compareWith(a, b, [](char c) { return lowered(static_cast<signed char>(c)); });
}

int compareStringsNoCase(const unsigned char *a, const unsigned char *b)
{
    return compareWith(a, b, [](unsigned char c) { return lowered(c); });
}

int compareLengthPrefixed(const unsigned char *a, const unsigned char *b)
{
    // The shared bytes decide first and the length breaks a tie, so {2,'a','b'} sorts before
    // {1,'b'}. Data starts at index 1, and a zero byte is ordinary data.
    const int n = a[0] < b[0] ? a[0] : b[0];
    for (int i = 1; i <= n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    if (a[0] == b[0])
        return 0;
    return a[0] < b[0] ? -1 : 1;
}

char *copyString(char *destination, const char *source)
{
    return copyTerminated(destination, source);
}

unsigned char *copyString(unsigned char *destination, const unsigned char *source)
{
    return copyTerminated(destination, source);
}

char *copyBytes(char *destination, const char *source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = source[i];
    return destination;
}

char *duplicateString(const char *text)
{
    const size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

std::string trim(const std::string &text)
{
    return trimRight(trimLeft(text));
}

std::string trimLeft(const std::string &text)
{
    std::string result(text);
    const auto first = result.find_first_not_of(trimSet);
    if (first == std::string::npos)
        result.clear();
    else
        result.erase(0, first);
    return result;
}

std::string trimRight(const std::string &text)
{
    std::string result(text);
    const auto last = result.find_last_not_of(trimSet);
    if (last == std::string::npos)
        result.clear();
    else
        result.erase(last + 1);
    return result;
}

// A run of delimiters counts as one, and none at either end yields an empty token: ",a,,b," split
// at "," gives "a" and "b". Text that is empty or all delimiters gives no tokens.
std::vector<std::string> splitString(const std::string &delimiters, const std::string &text)
{
    std::vector<std::string> tokens;
    auto start = text.find_first_not_of(delimiters);
    auto end = text.find_first_of(delimiters, start);
    while (end != std::string::npos || start != std::string::npos) {
        // The last token may have no delimiter after it; end is then npos and substr takes the
        // rest. The next search from npos finds nothing, which ends the loop.
        tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = text.find_first_not_of(delimiters, end);
        end = text.find_first_of(delimiters, start);
    }
    return tokens;
}

std::string firstNonSpaceChar(const std::string &text)
{
    for (char c : text) {
        if (!isSpaceByte(c))
            return std::string(1, c);
    }
    return std::string();
}

std::string lastNonSpaceChar(const std::string &text)
{
    for (auto c = text.rbegin(); c != text.rend(); ++c) {
        if (!isSpaceByte(*c))
            return std::string(1, *c);
    }
    return std::string();
}

std::string removeWhitespace(const std::string &text)
{
    std::string result;
    for (char c : text) {
        if (!isSpaceByte(c))
            result += c;
    }
    return result;
}

std::string toLower(const std::string &text)
{
    return mapBytes(text, [](int c) { return std::tolower(c); });
}

std::string toUpper(const std::string &text)
{
    return mapBytes(text, [](int c) { return std::toupper(c); });
}

bool parseBool(const char *text)
{
    if (!text)
        return false;
    const char *word = text + std::strspn(text, parseSet);
    for (const char *truth : {"true", "yes", "vero", "vrai"}) {
        if (strncasecmp(word, truth, std::strlen(truth)) == 0)
            return true;
    }
    // Base 0 lets the prefix choose the notation, so "0x10" and "010" are read as 16 and 8. Text
    // that is no number gives 0, hence false.
    return std::strtol(text, nullptr, 0) != 0;
}

std::string toString(int value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// The text setFillWidth gives on a stream, built here: the stream pads a field in a buffer
// on the stack, which a field of some megabytes overflows.
std::string toString(int value, int width, char fill)
{
    std::string text = toString(value);
    // The fill goes in front of a minus sign as well: -5 in width 4 with '0' becomes "00-5". A
    // number wider than the field is never cut.
    if (width != -1 && width > static_cast<int>(text.size()))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), fill);
    return text;
}

std::string toString(float value, int precision)
{
    return toString(static_cast<double>(value), precision);
}

// A precision of -1 keeps the stream's default of 6. The precision counts significant digits, not
// decimals: 1234.5 with 3 gives "1.23e+03".
std::string toString(double value, int precision)
{
    std::ostringstream stream;
    if (precision != -1)
        stream.precision(precision);
    stream << value;
    return stream.str();
}

std::string toString(float value, int precision, bool scientific)
{
    // The stream has to be new: the notation flags are added to those already set, and fixed
    // together with scientific would select hexadecimal output.
    std::ostringstream stream;
    if (scientific)
        showScientific(stream);
    else
        showFixed(stream);
    setStreamPrecision(stream, std::min(precision, exactFloatDigits)) << value;
    std::string text = stream.str();
    // With precision 200 the stream writes 160 digits and 40 zeros are inserted, before the
    // exponent in scientific notation. Infinity and NaN have no digits to extend; "inf" has no 'e'
    // either, so the insert position would be npos and insert would throw.
    if (precision > exactFloatDigits && std::isfinite(value)) {
        const auto digitsEnd = scientific ? text.find('e') : text.size();
        text.insert(digitsEnd, static_cast<std::size_t>(precision - exactFloatDigits), '0');
    }
    return text;
}

// The width holds for the next formatted output, while the fill character stays set on the stream.
std::ostream &setFillWidth(std::ostream &stream, int width, char fill)
{
    if (width != -1) {
        stream.fill(fill);
        stream.width(width);
    }
    return stream;
}

std::ostream &showScientific(std::ostream &stream)
{
    stream.setf(std::ios::scientific | std::ios::showpoint);
    return stream;
}

std::ostream &showFixed(std::ostream &stream)
{
    stream.setf(std::ios::fixed | std::ios::showpoint);
    return stream;
}

std::ostream &setStreamPrecision(std::ostream &stream, int precision)
{
    stream.precision(precision);
    return stream;
}

// The result includes the separator: "a.tar.gz" gives ".gz". A separator before the last slash
// belongs to a folder, so "a.d/file" has no extension.
std::string fileExtension(const std::string &path, char separator)
{
    const auto last = path.rfind(separator);
    const auto slash = path.rfind('/');
    if (last == std::string::npos || (slash != std::string::npos && last <= slash))
        return std::string();
    // A path such as ".profile" or ".." begins with its dot and has no extension.
    if (separator == '.' && (last == 0 || (last == 1 && path[0] == '.')))
        return std::string();
    return path.substr(last);
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/b" gives "a" and "file" gives ".". For "/file" the cut at index 0 would leave nothing, so the
// root is returned explicitly.
std::string dirName(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string removeExtension(const std::string &path)
{
    // Without an extension the pattern is empty; rfind then matches at the very end and the path
    // comes back whole.
    return cutAtLast(path, fileExtension(path, '.'));
}

std::string cutAtLast(const std::string &text, const std::string &pattern)
{
    const auto last = text.rfind(pattern);
    return last == std::string::npos ? text : text.substr(0, last);
}

} // namespace Brellin
