#pragma once
// The error record: a template, up to three variables, where the error was raised and
// the names of the exception that carried it. The four texts are not owned: they are
// string constants shared by a record and its copies.

#include "Core/Base/value.h"
#include "Core/Exception/errortemplate.h"

#include <atomic>
#include <map>
#include <ostream>
#include <string>

namespace Brellin::Errors {

class ErrorString
{
public:
    // The template stays the default one whatever the code; code is only kept.
    explicit ErrorString(ErrorEnum code = UnknownError);

    // Stores the values under keys 0, 1, 2; other keys keep theirs.
    void setVariables(Value first);
    void setVariables(Value first, Value second);
    void setVariables(Value first, Value second, Value third);
    void setTemplate(Template errorTemplate);
    Template getTemplate() const;

    Template errorTemplate;
    // Variable d ("@d") lives under key d - 1.
    std::map<int, Value> variables;
    const char *function = nullptr;
    const char *file = nullptr;
    int line = 0;
    const char *className = nullptr;
    const char *familyName = nullptr;
    ErrorEnum errorCode;
};

// Throws AssertionFailed when key is missing.
const Value &lookupVariable(const std::map<int, Value> &variables, int key);
// The format for the record's number of variables with its markers filled in; a marker
// for a variable the record lacks throws AssertionFailed. Empty when there is no format.
std::string formatMessage(const ErrorString &record);
// A block of two or three lines, the last ended with std::endl. Leaves the fill at '0'.
std::ostream &operator<<(std::ostream &stream, const ErrorString &record);
void printTemplate(std::ostream &stream, ErrorEnum code);

// Adds the "#FC(4)" and "#FC(R)" markers to printed records; set by printErrorReport.
extern std::atomic<bool> errorMarkup;

} // namespace Brellin::Errors
