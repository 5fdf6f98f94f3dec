/*
 * Checks how an error record becomes text, both the bare message with its values put in and the
 * whole printed block. Small helpers build a template, wrap it in a record and print that record
 * into a string, so the tests compare complete output. The number of values in a record decides
 * which of the template's texts is used, and the block also depends on the process-wide markup
 * flag. Tests that set that flag or register a template run on the fixture that resets this shared
 * state before and after them.
 */
#include "Core/Exception/errorstring.h"

#include "Core/Exception/exception.h"
#include "tests/Core/Exception/errorstate.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>

using namespace Brellin::Errors;
using Brellin::Value;

namespace {

// addFormat files a text under its number of markers, so two texts with the same count in one list
// would make it throw.
Template templateOf(ErrorEnum code, std::initializer_list<const char *> texts)
{
    Template made(code);
    for (const char *text : texts)
        made.addFormat(text);
    return made;
}

ErrorString recordOf(Template errorTemplate)
{
    ErrorString record;
    record.setTemplate(std::move(errorTemplate));
    return record;
}

std::string printed(const ErrorString &record)
{
    std::ostringstream out;
    out << record;
    return out.str();
}

TEST(FormatMessage, PutsTheValuesInAndDropsLoneAtSigns)
{
    ErrorString record = recordOf(templateOf(OperationFailed, {"Failed", "@1 failed"}));
    // One value selects the text with one marker over "Failed", and a text value is printed in
    // single quotes.
    record.setVariables("open");
    EXPECT_EQ(formatMessage(record), "'open' failed");

    const ErrorString lone = recordOf(templateOf(OperationFailed, {"at @ blank and end @"}));
    EXPECT_EQ(formatMessage(lone), "at  blank and end ");
}

TEST(FormatMessage, OneValueReplacesTheFirstOfThreeAndTheThreeTextIsUsed)
{
    ErrorString record = recordOf(templateOf(OperationFailed, {"@1", "@1-@2-@3"}));
    record.setVariables(1, 2, 3);
    // The second call overwrites key 0 and leaves keys 1 and 2 from the first in place. The record
    // still counts three values, so the text with three markers is used and not "@1".
    record.setVariables(9);
    EXPECT_EQ(record.variables.size(), 3u);
    EXPECT_EQ(formatMessage(record), "9-2-3");
}

struct MissingCase
{
    const char *name;
    const char *text;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const MissingCase &row, std::ostream *out)
{
    *out << row.name;
}

class MissingVariable : public testing::TestWithParam<MissingCase>
{
};

TEST_P(MissingVariable, ThrowsAssertionFailedFromLine402)
{
    ErrorString record = recordOf(templateOf(OperationFailed, {GetParam().text}));
    // Both rows have a text with one marker, so it is chosen for one value, yet nothing stands
    // behind that marker: marker 1 reads key 0, marker 2 would need key 1, and marker 0 has no
    // key.
    record.setVariables("only");
    try {
        formatMessage(record);
        FAIL() << "no exception";
    } catch (const Brellin::Exceptions::AssertionFailed &failed) {
        EXPECT_EQ(failed.code(), AssertionFailure);
        EXPECT_STREQ(failed.errorString.function, "unknown()");
        EXPECT_STREQ(failed.errorString.file, "Core/Exception/src/brException");
        EXPECT_EQ(failed.errorString.line, 402);
        ASSERT_EQ(failed.errorString.variables.count(0), 1u);
        EXPECT_EQ(failed.errorString.variables.at(0).kind, Value::Text);
        EXPECT_STREQ(failed.errorString.variables.at(0).textValue, "false");
    }
}

INSTANTIATE_TEST_SUITE_P(Markers, MissingVariable,
                         testing::Values(MissingCase{"marker_zero", "@0 failed"},
                                         MissingCase{"marker_two_of_one", "@2 failed"}),
                         [](const testing::TestParamInfo<MissingCase> &info) {
                             return std::string(info.param.name);
                         });

const std::string name80(80, 'f');
// One character over the 80 that print whole. The expected output keeps the last 77 behind three
// dots, 80 characters again, which is why the row uses name80.substr(3).
const std::string name81 = "g" + name80;

struct PrintCase
{
    const char *name;
    std::function<ErrorString()> record;
    bool markup;
    std::string expected;
};

void PrintTo(const PrintCase &row, std::ostream *out)
{
    *out << row.name;
}

class Printer : public CleanErrorState, public testing::WithParamInterface<PrintCase>
{
};

TEST_P(Printer, WritesTheWholeBlock)
{
    errorMarkup = GetParam().markup;
    EXPECT_EQ(printed(GetParam().record()), GetParam().expected);
}

// The record keeps the function and file pointers as given, so the strings behind them must
// outlive it; the long names are therefore constants at namespace scope.
ErrorString raised(const char *function, const char *file, int line, Template errorTemplate)
{
    ErrorString record = recordOf(std::move(errorTemplate));
    record.function = function;
    record.file = file;
    record.line = line;
    record.className = "FileRead";
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    Records, Printer,
    testing::Values(
        PrintCase{"function_of_80_whole",
                  [] {
                      return raised(name80.c_str(), "Core/File/src/brFileTools", 162,
                                    Template(OperationFailed));
                  },
                  false,
                  " [ Err 0004]\n   " + name80 +
                      "() Core/File/src/brFileTools(0162)\n   \"Unregistered Error (4)\" "
                      "(FileRead)\n"},
        PrintCase{"function_of_81_cut",
                  [] { return raised(name81.c_str(), nullptr, 5, Template(OperationFailed)); },
                  false,
                  " [ Err 0004]\n   ..." + name80.substr(3) +
                      "() \"Unregistered Error (4)\" (FileRead)\n"},
        PrintCase{"path_with_line_0",
                  [] {
                      return raised("unknown()", "Core/File/src/brFileTools", 0,
                                    Template(OperationFailed));
                  },
                  false,
                  " [ Err 0004]\n   Core/File/src/brFileTools\"Unregistered Error (4)\" "
                  "(FileRead)\n"},
        PrintCase{"plain_text_with_its_at_sign",
                  [] {
                      ErrorString record =
                          raised(nullptr, nullptr, 0, templateOf(Busy, {"Busy @ home"}));
                      // One value finds no text with one marker. The block then shows the text
                      // without markers in double quotes, its at sign left in, unlike
                      // formatMessage.
                      record.setVariables(1);
                      return record;
                  },
                  false, " [ Err 0020]\n   \"Busy @ home\" (FileRead)\n"},
        PrintCase{"five_digit_code_whole",
                  [] { return raised(nullptr, nullptr, 0, Template(ErrorEnum(12345))); }, false,
                  " [ Err 12345]\n   \"Unregistered Error (12345)\" (FileRead)\n"},
        PrintCase{"markup_on",
                  [] {
                      ErrorString record = raised("open", "Core/File/src/brFileTools", 42,
                                                  templateOf(OperationFailed, {"@1 failed"}));
                      record.setVariables("x");
                      return record;
                  },
                  true,
                  "#FC(4) [ Err 0004]\n   open() #FC(4)Core/File/src/brFileTools#FC(4)(0042)\n   "
                  "#FC(R)'x' failed#FC(4) (FileRead)\n"},
        PrintCase{"markup_off",
                  [] {
                      ErrorString record = raised("open", "Core/File/src/brFileTools", 42,
                                                  templateOf(OperationFailed, {"@1 failed"}));
                      record.setVariables("x");
                      return record;
                  },
                  false,
                  " [ Err 0004]\n   open() Core/File/src/brFileTools(0042)\n   'x' failed "
                  "(FileRead)\n"}),
    [](const testing::TestParamInfo<PrintCase> &info) { return std::string(info.param.name); });

TEST(PrinterState, LeavesTheFillAtZeroAndShowsTheTemplatesIdNotTheCode)
{
    ErrorString record(UnknownError);
    record.setTemplate(Template(OperationFailed));
    std::ostringstream out;
    // setw(3) reveals the stream's state afterwards: 7 comes out as 007 because the printer leaves
    // its zero fill set.
    out << record << std::setw(3) << 7;
    EXPECT_EQ(out.str(), " [ Err 0004]\n   \"Unregistered Error (4)\" (unknown)\n007");
    // setTemplate does not touch errorCode; the 0004 in the block came from the template's id.
    EXPECT_EQ(record.errorCode, UnknownError);
}

using PrintTemplate = CleanErrorState;

TEST_F(PrintTemplate, PrintsTheRegisteredTemplateAndAnEmptyLine)
{
    Template mine(OperationFailed);
    mine.addFormat("Failed");
    registerTemplate(mine);
    std::ostringstream out;
    printTemplate(out, OperationFailed);
    // No values match the text without markers, so it stands unquoted; the second line break is
    // the empty line that printTemplate adds.
    EXPECT_EQ(out.str(), " [ Err 0004]\n   Failed (unknown)\n\n");
}

} // namespace
