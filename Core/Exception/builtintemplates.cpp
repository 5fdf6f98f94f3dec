/*
 * Fills the template registry from one table and then checks the result. Each row becomes one
 * Template, registered in table order, and a second pass over the codes throws when one has no
 * template or no plain text. Once isInitialised() answers true, a call neither adds nor checks
 * anything.
 */
#include "Core/Exception/builtintemplates.h"

#include "Core/Exception/errorstacks.h"
#include "Core/Exception/exexception.h"

namespace Brellin::Errors {

namespace {

// One row: a code, the line number stored when its registration fails, and its texts. A list
// shorter than five leaves the remaining pointers null. Placeholders count from @1 and may stand
// in any order within a text.
struct BuiltInTemplate
{
    ErrorEnum code;
    int handlerLine;
    // By number of variables; null where the code has no such text.
    const char *texts[5];
};

// In registration order.
const BuiltInTemplate builtInTemplates[] = {
    {TooManyItems,
     66,
     {"Too many items", "@1 exceeds maximum allowable 'items'",
      "@1 exceeds maximum allowable '@2'"}},
    {DuplicateItem,
     79,
     {"Duplicate not allowed", "Duplicate @1 not allowed",
      "@1 is a duplicate @2 and is not allowed"}},
    {DefaultNeeded, 91, {"A default is needed.", "@1 requires a default."}},
    {NoError, 108, {"OK"}},
    {OutOfRange,
     123,
     {"Out of range", "@1 out of range", "Range is @1 to @2", "@1 not in range @2 to @3",
      "@1 == @2 not in range @3 to @4"}},
    {UnknownError, 134, {"Unknown error"}},
    {WrongType,
     148,
     {"Wrong type supplied/requested", "@1 required", "@1 should be @2", "@1 should be @2 or @3"}},
    {OperationFailed, 162, {"Failed", "@1 failed", "Failed to @1 @2", "Failed to @1 @2 - @3"}},
    {AllocationFailed,
     175,
     {"Failed to allocated memory", "Failed to allocated @1 bytes",
      "@2 failed to allocated @1 bytes"}},
    {ArithmeticOverflow,
     188,
     {"Arithmetic Overflow", "@1 overflowed.", "@1 overflowed with result @2."}},
    {ArithmeticUnderflow, 200, {"Arithmetic Underflow", "@1 arithmetic Underflow"}},
    {UndefinedItem, 213, {"Item was Undefined", "@1 is undefined", "@1 is undefined for @2"}},
    {NullPointer, 225, {"Null pointer", "@1 is null"}},
    {NotRegistered, 238, {"Not registered", "@1 is not registered", "@1 @2 is not registered"}},
    {NotSupported, 252, {"Not supported", "@1 are/is not supported", "@1 does/do not support @2"}},
    {MissingItem, 265, {"Missing item.", "@1 is missing.", "@1 is missing @2"}},
    {UnknownItem, 278, {"Missing item.", "@1 is an unknown.", "@1 is an unknown @2."}},
    {BadValue, 291, {"Bad value.", "@1 is a bad value.", "@1 has a bad value @2."}},
    {TooBig, 304, {"Too big.", "@1 is too big.", "@1 is greater than @2."}},
    {TooSmall, 317, {"Too small.", "@1 is too small.", "@1 is less than @2."}},
    {Busy,
     331,
     {"Busy doing something else.", "@1 is busy doing something else.", "@1 is busy doing @2."}},
    {Locked, 344, {"Locked object.", "@1 is locked.", "@1 is locked, cannot @2."}},
    {AssertionFailure, 356, {"Assertion failed.", "Assertion failed: @1"}},
    {RuntimeError, 369, {"Unspecified runtime error", "Runtime error [@1]", "[@1] '@2'"}},
};

void registerBuiltIn(const BuiltInTemplate &builtIn)
{
    try {
        Template errorTemplate(builtIn.code);
        // Texts go in from the one with the most variables down to the plain one, and null slots
        // are skipped: WrongType adds four texts, NoError one.
        for (int count = 4; count >= 0; --count) {
            if (builtIn.texts[count])
                errorTemplate.addFormat(builtIn.texts[count]);
        }
        registerTemplate(errorTemplate);
    } catch (Exceptions::ExceptionI &caught) {
        recordException(&caught, 0, "unknown()", "Core/Exception/src/brException",
                        builtIn.handlerLine);
        // A bare throw passes on the same object, so its real type survives, as do the names
        // recordException wrote into it. It also ends the loop in registerErrorTemplates, leaving
        // the later rows unregistered.
        throw;
    }
}

} // namespace

void registerErrorTemplates()
{
    if (isInitialised())
        return;
    for (const BuiltInTemplate &builtIn : builtInTemplates)
        registerBuiltIn(builtIn);
    // The bounds are the lowest and highest ErrorEnum values. A code added to the enumeration
    // needs a row above and a higher limit here, or its absence goes unnoticed.
    for (int code = 0; code <= 23; ++code) {
        const auto errorCode = static_cast<ErrorEnum>(code);
        // Tested first, so that getRegisteredTemplate is asked only for codes that are registered.
        // The throws in this loop lie outside registerBuiltIn's handler, so that handler does not
        // record them.
        if (!isRegistered(errorCode))
            throw Exceptions::ExException::UnregisteredErrorEnum(
                "unknown()", "Core/Exception/src/brException", 387, code);
        // String 0 is the text an error report falls back on when none fits a record's number of
        // variables.
        if (!getRegisteredTemplate(errorCode).getFormatString(0))
            throw Exceptions::ExException::ErrorEnumNeedsDefault(
                "unknown()", "Core/Exception/src/brException", 383, code);
    }
}

} // namespace Brellin::Errors
