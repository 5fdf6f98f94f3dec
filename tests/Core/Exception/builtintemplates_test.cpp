/*
 * Checks the built-in message templates, their registration and the messages formatted from them.
 * A table lists the expected texts for each error code, and a parameterised test registers the
 * templates and compares what the registry returns. Further tests examine the shared registry as a
 * whole, covering a repeated call and a template that was there first. The last test takes
 * registered templates through an error record to finished messages. Each test must register the
 * templates itself before it looks one up.
 */
#include "Core/Exception/builtintemplates.h"

#include "Core/Exception/errorstacks.h"
#include "Core/Exception/errorstring.h"
#include "tests/Core/Exception/errorstate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Brellin::Errors;

namespace {

// A text's position in the vector is the number of variables it takes: entry 0 stands alone and
// entry 2 serves a record with two variables.
struct BuiltInCase
{
    const char *name;
    int code;
    std::vector<std::string> texts; // by number of variables
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const BuiltInCase &row, std::ostream *out)
{
    *out << row.name;
}

// The base is already a gtest fixture, so the parameter comes in through the interface class.
// TestWithParam would bring in a second copy of testing::Test.
class BuiltInTemplates : public CleanErrorState, public testing::WithParamInterface<BuiltInCase>
{
};

TEST_P(BuiltInTemplates, GiveTheCodeItsTexts)
{
    registerErrorTemplates();
    const Template registered = getRegisteredTemplate(static_cast<ErrorEnum>(GetParam().code));
    EXPECT_EQ(registered.id, GetParam().code);
    std::vector<std::string> texts;
    for (const auto &[count, text] : registered.formats) {
        // Before each push the vector's size equals the next expected count. For out_of_range the
        // counts must arrive as 0, 1, 2, 3 and 4; a gap or another order fails at once.
        EXPECT_EQ(count, static_cast<int>(texts.size())) << "texts run from 0 without a gap";
        texts.push_back(text);
    }
    EXPECT_EQ(texts, GetParam().texts);
}

// Texts are compared character by character, punctuation included. The number after @ names the
// variable and not its place in the sentence: with two variables, the allocation text prints the
// second before the first.
INSTANTIATE_TEST_SUITE_P(
    Codes, BuiltInTemplates,
    testing::Values(
        BuiltInCase{"ok", 0, {"OK"}}, BuiltInCase{"unknown_error", 1, {"Unknown error"}},
        BuiltInCase{"out_of_range",
                    2,
                    {"Out of range", "@1 out of range", "Range is @1 to @2",
                     "@1 not in range @2 to @3", "@1 == @2 not in range @3 to @4"}},
        BuiltInCase{"wrong_type",
                    3,
                    {"Wrong type supplied/requested", "@1 required", "@1 should be @2",
                     "@1 should be @2 or @3"}},
        BuiltInCase{"operation_failed",
                    4,
                    {"Failed", "@1 failed", "Failed to @1 @2", "Failed to @1 @2 - @3"}},
        BuiltInCase{"allocation",
                    5,
                    {"Failed to allocated memory", "Failed to allocated @1 bytes",
                     "@2 failed to allocated @1 bytes"}},
        BuiltInCase{"overflow",
                    6,
                    {"Arithmetic Overflow", "@1 overflowed.", "@1 overflowed with result @2."}},
        BuiltInCase{"underflow", 7, {"Arithmetic Underflow", "@1 arithmetic Underflow"}},
        BuiltInCase{
            "undefined", 8, {"Item was Undefined", "@1 is undefined", "@1 is undefined for @2"}},
        BuiltInCase{"null_pointer", 9, {"Null pointer", "@1 is null"}},
        BuiltInCase{"too_many_items",
                    10,
                    {"Too many items", "@1 exceeds maximum allowable 'items'",
                     "@1 exceeds maximum allowable '@2'"}},
        BuiltInCase{"duplicate_item",
                    11,
                    {"Duplicate not allowed", "Duplicate @1 not allowed",
                     "@1 is a duplicate @2 and is not allowed"}},
        BuiltInCase{"not_registered",
                    12,
                    {"Not registered", "@1 is not registered", "@1 @2 is not registered"}},
        BuiltInCase{"default_needed", 13, {"A default is needed.", "@1 requires a default."}},
        BuiltInCase{"not_supported",
                    14,
                    {"Not supported", "@1 are/is not supported", "@1 does/do not support @2"}},
        BuiltInCase{"missing_item", 15, {"Missing item.", "@1 is missing.", "@1 is missing @2"}},
        BuiltInCase{
            "unknown_item", 16, {"Missing item.", "@1 is an unknown.", "@1 is an unknown @2."}},
        BuiltInCase{
            "bad_value", 17, {"Bad value.", "@1 is a bad value.", "@1 has a bad value @2."}},
        BuiltInCase{"too_big", 18, {"Too big.", "@1 is too big.", "@1 is greater than @2."}},
        BuiltInCase{"too_small", 19, {"Too small.", "@1 is too small.", "@1 is less than @2."}},
        BuiltInCase{"busy",
                    20,
                    {"Busy doing something else.", "@1 is busy doing something else.",
                     "@1 is busy doing @2."}},
        BuiltInCase{"locked", 21, {"Locked object.", "@1 is locked.", "@1 is locked, cannot @2."}},
        BuiltInCase{"assertion", 22, {"Assertion failed.", "Assertion failed: @1"}},
        BuiltInCase{
            "runtime", 23, {"Unspecified runtime error", "Runtime error [@1]", "[@1] '@2'"}}),
    [](const testing::TestParamInfo<BuiltInCase> &info) { return std::string(info.param.name); });

using Registration = CleanErrorState;

// Copies the registry into plain nested maps that can be compared with ==. Along the way it checks
// that each template's id agrees with the key it is stored under. A template without formats would
// leave no entry in the result.
std::map<int, std::map<int, std::string>> snapshot()
{
    std::map<int, std::map<int, std::string>> texts;
    for (const auto &[code, registered] : templateRegistry) {
        EXPECT_EQ(registered.id, code);
        for (const auto &[count, text] : registered.formats)
            texts[code][count] = text;
    }
    return texts;
}

TEST_F(Registration, RegistersAllTwentyFourCodesOnceAndRecordsNothing)
{
    registerErrorTemplates();
    // Codes 0 to 23 make 24 entries, and the size check rules out extra ones.
    for (int code = 0; code <= 23; ++code)
        EXPECT_TRUE(isRegistered(static_cast<ErrorEnum>(code))) << code;
    EXPECT_EQ(templateRegistry.size(), 24u);
    const auto first = snapshot();

    // A second call must be harmless: no exception, the same texts, and no duplicate recorded on
    // the error stacks.
    EXPECT_NO_THROW(registerErrorTemplates());
    EXPECT_EQ(snapshot(), first);
    EXPECT_TRUE(errorStacks.empty());
}

TEST_F(Registration, ATemplateRegisteredFirstStopsTheWholeRegistration)
{
    // One template already present for Busy keeps all the built-in ones out, not just its own
    // code, so the registry stays at one entry. Code that needs the built-in texts must register
    // them before adding a template like this one.
    Template mine(Busy);
    mine.addFormat("Not now");
    registerTemplate(mine);
    EXPECT_NO_THROW(registerErrorTemplates());
    EXPECT_EQ(templateRegistry.size(), 1u);
    EXPECT_STREQ(getRegisteredTemplate(Busy).getFormatString(0), "Not now");
    EXPECT_FALSE(isRegistered(OperationFailed));
}

TEST_F(Registration, BuiltInTextsFormatRecordsWithTheirQuotes)
{
    registerErrorTemplates();
    ErrorString runtime;
    runtime.setTemplate(getRegisteredTemplate(RuntimeError));
    // Two variables select the text "[@1] '@2'". The integer prints bare, while the string brings
    // its own quotes, which join those in the template to give ''text''.
    runtime.setVariables(2, "text");
    EXPECT_EQ(formatMessage(runtime), "[2] ''text''");

    ErrorString failed;
    failed.setTemplate(getRegisteredTemplate(OperationFailed));
    // A literal and a std::string are both quoted when inserted. This template has no quotes of
    // its own, so one pair surrounds each.
    failed.setVariables("open", std::string("/tmp/x"));
    EXPECT_EQ(formatMessage(failed), "Failed to 'open' '/tmp/x'");
}

} // namespace
