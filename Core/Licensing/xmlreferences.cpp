#include "Core/Licensing/xmlreferences_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Brellin::Licensing::Detail {

namespace {

void appendUtf8(std::string &text, std::uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
        return;
    }
    int following = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(leads[following] | (code >> (6 * following)));
    while (following-- > 0)
        text += static_cast<char>(0x80 | ((code >> (6 * following)) & 0x3F));
}

// The digit's value in base 10 or 16, or -1.
int digitValue(char digit, bool hex)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (hex && digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (hex && digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

bool isXmlCharacter(std::uint32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The length of the reference that starts with the '&' at text[at], with what it stands
// for appended to decoded; 0, and nothing appended, when it is not a reference of XML's.
std::size_t decodeReferenceAt(const std::string &text, std::size_t at, std::string &decoded)
{
    static const std::pair<const char *, char> named[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    const char *const start = text.c_str() + at + 1;
    for (const auto &[name, character] : named) {
        if (std::strncmp(start, name, std::strlen(name)) == 0) {
            decoded += character;
            return std::strlen(name) + 1;
        }
    }
    if (start[0] != '#')
        return 0;
    const bool hex = start[1] == 'x';
    const char *const firstDigit = start + (hex ? 2 : 1);
    const char *digit = firstDigit;
    std::uint32_t code = 0;
    for (int value; (value = digitValue(*digit, hex)) >= 0; ++digit) {
        // Beyond the last code point it only has to stay beyond it.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + value, 0x110000);
    }
    if (digit == firstDigit || *digit != ';' || !isXmlCharacter(code))
        return 0;
    appendUtf8(decoded, code);
    return static_cast<std::size_t>(digit - start) + 2;
}

} // namespace

std::string decodeXmlReferences(const std::string &text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = text[at] == '&' ? decodeReferenceAt(text, at, decoded) : 0;
        if (length == 0)
            decoded += text[at++];
        else
            at += length;
    }
    return decoded;
}

} // namespace Brellin::Licensing::Detail
