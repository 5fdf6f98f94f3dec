// The server's folder read from the launchd property list, whose program path is XML text:
// serverInstallDir against a model of the reading. The harness writes the list into a
// temporary system root, with the program path made from the input in one of three ways:
//   0: the path escaped as sim/layout.sh writes it ("&", "<" and ">" as references),
//      which must read back as the path's folder;
//   1: the text as it stands, its own references and markup included;
//   2: a path built of pieces: escaped bytes, named, decimal and hexadecimal references
//      to chosen characters, malformed and overflowing references, raw bytes.
// Input: the way (first byte, modulo 3), then the text or the pieces' bytes to the end.

#include "Core/Base/settings.h"
#include "Core/Licensing/serverpaths.h"
#include "fuzz/fuzzinput.h"

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cuchar>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Brellin::Licensing;
using BrellinFuzz::expect;

namespace {

// ---- The model: what the list must give, from the file's bytes alone.

// XML's characters, range by range as its grammar lists them.
bool isXmlChar(std::uint32_t value)
{
    static const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
        {0x9, 0xA}, {0xD, 0xD}, {0x20, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    return std::any_of(std::begin(ranges), std::end(ranges), [value](const auto &range) {
        return value >= range.first && value <= range.second;
    });
}

// The character in UTF-8, by the C library's own encoder.
std::string utf8(std::uint32_t value)
{
    static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    expect(utf8Locale != nullptr, "a UTF-8 locale");
    const locale_t previous = uselocale(utf8Locale);
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::c32rtomb(bytes, static_cast<char32_t>(value), &state);
    uselocale(previous);
    expect(length != static_cast<std::size_t>(-1), "an XML character has a UTF-8 form");
    return std::string(bytes, length);
}

// A numeric reference's digits as a number, read by the C library; none when they are
// not all digits of the base, or when they are past the last character.
std::optional<std::uint32_t> numberOf(const std::string &digits, int base)
{
    const auto ofBase = [base](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(byte) != 0 : std::isdigit(byte) != 0;
    };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ofBase))
        return std::nullopt;
    const std::string significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // U+10FFFF takes seven decimal digits and six hexadecimal ones.
    if (significant.size() > (base == 16 ? 6u : 7u))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul("0" + significant, nullptr, base));
}

// The character a reference's name (the text between "&" and ";") stands for, or false.
bool referenced(const std::string &name, std::string &character)
{
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    if (const auto entity = named.find(name); entity != named.end()) {
        character = entity->second;
        return true;
    }
    if (name.empty() || name[0] != '#')
        return false;
    // Only a lowercase 'x' makes it hexadecimal; "#X2F" is no number of either base.
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::optional<std::uint32_t> value = numberOf(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!value || !isXmlChar(*value))
        return false;
    character = utf8(*value);
    return true;
}

std::string decoded(const std::string &text)
{
    std::string plain;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text[at] == '&' ? text.find(';', at) : std::string::npos;
        std::string character;
        if (end != std::string::npos && referenced(text.substr(at + 1, end - at - 1), character)) {
            plain += character;
            at = end + 1;
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

std::vector<std::string> linesOf(const std::string &file)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = std::min(file.find('\n', at), file.size());
        lines.push_back(file.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The folder the list names, or empty when it names none.
std::string expectedFolder(const std::string &file)
{
    std::string taken;
    bool inArguments = false;
    for (const std::string &line : linesOf(file)) {
        inArguments = inArguments || line.find("ProgramArguments") != std::string::npos;
        if (!inArguments || line.find("<string>") == std::string::npos)
            continue;
        taken += line;
        if (taken.find("</string>") != std::string::npos)
            break;
    }
    const std::size_t open = taken.find('>');
    if (open == std::string::npos)
        return std::string();
    const std::string inner = taken.substr(open + 1);
    const std::size_t close = inner.rfind('<');
    if (close == std::string::npos)
        return std::string();
    const std::string path = decoded(inner.substr(0, close));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    const std::string folder = path.substr(0, slash);
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos)
        return std::string();
    return folder;
}

// ---- The list as the harness writes it.

std::string layoutEscaped(const std::string &text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

std::string propertyList(const std::string &program)
{
    const std::string data = "/Library/Application Support/TheBrellin/FLEXlm";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<plist version=\"1.0\">\n<dict>\n\t<key>Label</key>\n\t<string>") +
           Brellin::Settings::serverJobLabel +
           "</string>\n\t<key>ProgramArguments</key>\n\t<array>\n"
           "\t\t<string>" +
           program +
           "</string>\n\t\t<string>-z</string>\n\t\t<string>-c</string>\n"
           "\t\t<string>" +
           data + "/brellin.lic</string>\n\t\t<string>-l</string>\n\t\t<string>" + data +
           "/log/brellin.log</string>\n\t</array>\n\t<key>RunAtLoad</key>\n\t<true/>\n"
           "</dict>\n</plist>\n";
}

// Characters worth naming by number besides ASCII: the edges of the XML character ranges,
// the slash, and values past them.
const std::uint32_t chosenValues[] = {0x0,     0x8,      0x9,      0xA,        0xD,       0x1F,
                                      0x2F,    0x7F,     0x80,     0x7FF,      0x800,     0xD7FF,
                                      0xD800,  0xDFFF,   0xE000,   0xFFFD,     0xFFFE,    0xFFFF,
                                      0x10000, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF};

// clang-format off
const char *const malformed[] = {
    "&", "&amp", "&AMP;", "&Lt;", "&foo;", "&;", "&#;", "&#x;", "&#X2F;", "&#x2F", "&#47",
    "&#-47;", "&#+47;", "&# 47;", "&#4 7;", "&#47a;", "&#xg;", "&#99999999999999999999;",
    // A slash past 32 or 64 bits: a decoder that wraps would make a slash of them.
    "&#4294967343;", "&#x1000000000000002F;", "&#x10000002F;",
    // References whose result looks like one.
    "&amp;lt;", "&#38;amp;", "&&amp;", "&#38;#47;"};
// clang-format on

std::string numeric(std::uint32_t value, bool hex, bool upper, int zeros)
{
    std::ostringstream reference;
    reference << (hex ? "&#x" : "&#") << std::string(zeros, '0');
    if (hex)
        reference << std::hex << (upper ? std::uppercase : std::nouppercase);
    reference << value << ';';
    return reference.str();
}

std::string pieces(BrellinFuzz::Input &input)
{
    static const char *const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    std::string text;
    while (!input.finished()) {
        const auto kind = input.take<std::uint8_t>();
        const auto byte = input.take<std::uint8_t>();
        const std::uint32_t value =
            byte < 0x80 ? byte : chosenValues[byte % std::size(chosenValues)];
        switch (kind % 8) {
        case 0:
            text += layoutEscaped(std::string(1, static_cast<char>(byte)));
            break;
        case 1:
            text += named[byte % std::size(named)];
            break;
        case 2:
            text += numeric(value, false, false, kind / 8 % 4);
            break;
        case 3:
            text += numeric(value, true, (kind & 8) != 0, kind / 16 % 4);
            break;
        case 4:
            text += malformed[byte % std::size(malformed)];
            break;
        case 5:
            text += '/';
            break;
        case 6:
            text += numeric(value, (kind & 8) != 0, false, kind / 16);
            break;
        default:
            text += static_cast<char>(byte);
            break;
        }
    }
    return text;
}

// Known answers of the model, so that a fault of its own is not taken for one of the code.
void checkModel()
{
    const std::pair<const char *, const char *> cases[] = {
        {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
        {"&#47;&#x2f;&#x2F;&#0047;", "////"},
        {"&#233;&#x10FFFF;", "\xC3\xA9\xF4\x8F\xBF\xBF"},
        {"&amp;lt;&#38;amp;", "&lt;&amp;"},
        {"&#1114111;&#1114112;&#00000000047;&#x0000010ffff;",
         "\xF4\x8F\xBF\xBF&#1114112;/\xF4\x8F\xBF\xBF"},
        {"&#X2F;&#x2F&#0;&#xD800;&#xFFFE;&#x110000;&#4294967343;&AMP;&a&amp;",
         "&#X2F;&#x2F&#0;&#xD800;&#xFFFE;&#x110000;&#4294967343;&AMP;&a&"}};
    for (const auto &[text, plain] : cases)
        expect(decoded(text) == plain, "the model's known answers");
}

void writeList(const std::string &contents)
{
    std::ofstream list(launchdPlistPath(), std::ios::binary | std::ios::trunc);
    list << contents;
    list.close();
    expect(!list.fail(), "the property list is written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    checkModel();
    const std::string root = BrellinFuzz::temporaryFolder("serverinstalldir");
    expect(mkdir((root + "/Library").c_str(), 0755) == 0 &&
               mkdir((root + "/Library/LaunchDaemons").c_str(), 0755) == 0,
           "the launchd folder");
    setenv("BRELLIN_SYSTEM_ROOT", root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BrellinFuzz::Input input(data, size);
    const int way = input.take<std::uint8_t>() % 3;
    const std::string rest(reinterpret_cast<const char *>(data) + (size > 0 ? 1 : 0),
                           size > 0 ? size - 1 : 0);
    std::string program;
    if (way == 0)
        program = layoutEscaped(rest);
    else if (way == 1)
        program = rest;
    else
        program = pieces(input);
    const std::string list = propertyList(program);
    writeList(list);

    std::string folder = "left over";
    const ResultCode result = serverInstallDir(folder);
    const std::string expected = expectedFolder(list);
    expect(result == (expected.empty() ? ResultServerNotInstalled : ResultOk),
           "installed exactly when the list names an absolute folder");
    expect(folder == expected, "the folder of the decoded program path");

    // What sim/layout.sh escapes reads back as written, unless a line feed splits it.
    if (way == 0 && rest.find('\n') == std::string::npos) {
        const std::size_t slash = rest.rfind('/');
        const std::string written = slash == std::string::npos ? "" : rest.substr(0, slash);
        const bool usable =
            !written.empty() && written[0] == '/' && written.find('\0') == std::string::npos;
        expect(folder == (usable ? written : ""), "an escaped path reads back");
    }
    return 0;
}
