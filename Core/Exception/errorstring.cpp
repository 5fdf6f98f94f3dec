/*
 * Turns an error record into text. The number of variables a record carries selects the template
 * text, formatMessage fills the values in through lookupVariable, and the output operator puts
 * code, function, file, line and class around the message. Variables are keyed from 0 but
 * placeholders start at @1, and both sides depend on that offset. errorMarkup is one switch for
 * all threads.
 */
#include "Core/Exception/errorstring.h"

#include "Core/Exception/exception.h"

#include <cctype>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <utility>

namespace Brellin::Errors {

std::atomic<bool> errorMarkup{false};

ErrorString::ErrorString(ErrorEnum code) : errorCode(code) {}

// Slots are assigned, never removed, and their number selects the text: after a call with three
// values, a call with one still leaves three.
void ErrorString::setVariables(Value first)
{
    variables[0] = std::move(first);
}

void ErrorString::setVariables(Value first, Value second)
{
    variables[0] = std::move(first);
    variables[1] = std::move(second);
}

void ErrorString::setVariables(Value first, Value second, Value third)
{
    variables[0] = std::move(first);
    variables[1] = std::move(second);
    variables[2] = std::move(third);
}

void ErrorString::setTemplate(Template newTemplate)
{
    errorTemplate = std::move(newTemplate);
}

Template ErrorString::getTemplate() const
{
    return errorTemplate;
}

const Value &lookupVariable(const std::map<int, Value> &variables, int key)
{
    // find, not operator[], because a missing key must throw instead of adding an Undefined value.
    // The reference returned points into the caller's map.
    const auto found = variables.find(key);
    if (found == variables.end())
        throw Exceptions::AssertionFailed("unknown()", "Core/Exception/src/brException", 402,
                                          "false");
    return found->second;
}

std::string formatMessage(const ErrorString &record)
{
    const int count = static_cast<int>(record.variables.size());
    const char *text = record.errorTemplate.getFormatString(count);
    if (!text)
        return {};
    std::ostringstream message;
    for (const char *at = text; *at;) {
        if (*at != '@') {
            message << *at++;
        } else if (std::isdigit(static_cast<unsigned char>(at[1]))) {
            // One digit is read: "@2" looks up key 1, "@12" is the first variable followed by a 2,
            // and "@0" asks for key -1, which throws.
            message << lookupVariable(record.variables, at[1] - '0' - 1);
            at += 2;
        } else {
            ++at; // a lone at sign is dropped
        }
    }
    return message.str();
}

namespace {

// Long names keep their end, where the distinguishing part is.
std::string shortened(const char *text, std::size_t limit)
{
    const std::size_t length = std::strlen(text);
    if (length <= limit)
        return text;
    // The dots count towards the limit: 100 characters at limit 80 become three dots and the last
    // 77. The limit must be at least 3, or the unsigned subtraction wraps.
    return "..." + std::string(text + length - (limit - 3));
}

// Falls back in steps: the text for this number of variables, then the plain text, then the bare
// code. Double quotes around a plain text therefore show that the record has variables no text
// fits.
void writeMessage(std::ostream &stream, const ErrorString &record, bool markup)
{
    const Template &errorTemplate = record.errorTemplate;
    if (errorTemplate.getFormatString(static_cast<int>(record.variables.size()))) {
        if (markup)
            stream << "#FC(R)";
        stream << formatMessage(record);
    } else if (const char *plain = errorTemplate.getFormatString(0)) {
        stream << '"' << plain << '"';
    } else {
        stream << "\"Unregistered Error (" << static_cast<int>(errorTemplate.id) << ")\"";
    }
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const ErrorString &record)
{
    // Read once, so a change by another thread cannot mix tagged and untagged parts within a
    // record.
    const bool markup = errorMarkup;
    stream << (markup ? "#FC(4) [ Err " : " [ Err ") << std::setfill('0') << std::setw(4)
           << static_cast<int>(record.errorTemplate.id) << "]\n   ";
    // The "unknown()" that handlers pass counts as no name and is left out, like null.
    if (record.function && std::strcmp(record.function, "unknown()") != 0) {
        stream.unsetf(std::ios::left);
        stream << shortened(record.function, 80) << "() ";
    }
    if (record.file) {
        stream.unsetf(std::ios::left);
        if (markup)
            stream << "#FC(4)";
        stream << shortened(record.file, 74);
        if (record.line != 0) {
            if (markup)
                stream << "#FC(4)";
            stream << '(' << std::setw(4) << record.line << ")\n   ";
        }
    }
    writeMessage(stream, record, markup);
    if (markup)
        stream << "#FC(4)";
    return stream << " (" << (record.className ? record.className : "unknown") << ")" << std::endl;
}

// The record has no variables, so the plain text is printed with its placeholders unused.
void printTemplate(std::ostream &stream, ErrorEnum code)
{
    ErrorString record(code);
    record.setTemplate(getRegisteredTemplate(code));
    stream << record << std::endl;
}

} // namespace Brellin::Errors
