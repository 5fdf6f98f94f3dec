// Message templates and error records built from outside text: addFormat, formatMessage
// and the record printer, with the input's own formats or the built-in ones. The only
// exceptions allowed out are those of the library's own tree.
// Input: a flags byte (bit 0 markup, bits 1-2 the number of variables, bit 3 built-in
// templates), int code, int line, each variable as a kind byte and its datum (a text
// ends at a NUL byte), then function, file and class name, then format texts, each
// ending at a NUL byte.

#include "Core/Exception/builtintemplates.h"
#include "Core/Exception/errorstring.h"
#include "Core/Exception/exceptioni.h"
#include "fuzz/fuzzinput.h"

#include <cstdint>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

using namespace Brellin;
using namespace Brellin::Errors;
using BrellinFuzz::expect;

namespace {

// Records and templates keep pointers to their texts; these outlive the run's records.
using Texts = std::deque<std::string>;

const char *kept(Texts &texts, std::string text)
{
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

const char *optional(Texts &texts, std::string text)
{
    return text.empty() ? nullptr : kept(texts, std::move(text));
}

Value takeValue(BrellinFuzz::Input &input, Texts &texts)
{
    const int kind = input.take<std::uint8_t>() % 10;
    // The vectors' numbers, read in order before the switch builds the value.
    const int count = kind >= 6 && kind <= 8 ? kind - 4 : 0;
    double v[4] = {};
    for (int i = 0; i < count; ++i)
        v[i] = input.take<double>();
    switch (kind) {
    case 0:
        return Value(input.take<int>());
    case 1:
        return Value(kept(texts, input.text()));
    case 2:
        return Value(input.text());
    case 3:
        return Value((input.take<std::uint8_t>() & 1) != 0);
    case 4:
        return Value(input.take<float>());
    case 5:
        return Value(input.take<char>());
    case 6:
        return Value(v[0], v[1]);
    case 7:
        return Value(v[0], v[1], v[2]);
    case 8:
        return Value(v[0], v[1], v[2], v[3]);
    default:
        return Value();
    }
}

int markers(const std::string &text)
{
    int count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        count += text[i] == '@' && text[i + 1] >= '0' && text[i + 1] <= '9';
    return count;
}

Template templateFrom(BrellinFuzz::Input &input, Texts &texts, ErrorEnum code)
{
    Template own(code);
    for (int tries = 0; tries < 8 && !input.finished(); ++tries) {
        const char *text = kept(texts, input.text());
        const auto before = own.formats;
        try {
            own.addFormat(text);
            expect(own.getFormatString(markers(text)) == text, "a text under its markers");
        } catch (const Exceptions::ExceptionI &) {
            expect(own.formats == before, "a refused text leaves the template as it was");
        }
    }
    return own;
}

void format(const ErrorString &record)
{
    try {
        const std::string message = formatMessage(record);
        const char *text =
            record.errorTemplate.getFormatString(static_cast<int>(record.variables.size()));
        if (text && std::string(text).find('@') == std::string::npos)
            expect(message == text, "a text without at signs is its own message");
    } catch (const Exceptions::ExceptionI &) {
    }
    std::ostringstream printed;
    try {
        printed << record;
    } catch (const Exceptions::ExceptionI &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    registerErrorTemplates();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BrellinFuzz::Input input(data, size);
    const auto flags = input.take<std::uint8_t>();
    const auto code = static_cast<ErrorEnum>(input.take<int>());
    const auto line = input.take<int>();
    Texts texts;
    std::vector<Value> values;
    for (int i = 0; i < ((flags >> 1) & 3); ++i)
        values.push_back(takeValue(input, texts));

    ErrorString record(code);
    record.line = line;
    record.function = optional(texts, input.text());
    record.file = optional(texts, input.text());
    record.className = optional(texts, input.text());
    switch (values.size()) {
    case 1:
        record.setVariables(values[0]);
        break;
    case 2:
        record.setVariables(values[0], values[1]);
        break;
    case 3:
        record.setVariables(values[0], values[1], values[2]);
        break;
    }
    record.setTemplate(flags & 8 ? getRegisteredTemplate(code) : templateFrom(input, texts, code));

    errorMarkup = flags & 1;
    format(record);
    std::ostringstream printed;
    printTemplate(printed, code);
    return 0;
}
