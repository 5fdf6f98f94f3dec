/*
 * Checks how a tagged value is built, copied and printed. The printing rows are built through
 * different constructors, or by overwriting the tag, and go through one stream helper to be
 * compared with exact text. Separate tests cover stream formatting, pointer sharing against string
 * ownership, and the numeric tags that constructors assign.
 */
#include "Core/Base/value.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

using Brellin::Value;

namespace {

std::string printed(const Value &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Starts from a valid integer and replaces just the tag, which is a plain int and accepts numbers
// with no matching datum. Printing must then give "unknown" and not the stored 42.
Value ofKind(int kind)
{
    Value value(42);
    value.kind = kind;
    return value;
}

struct PrintCase
{
    const char *name;
    Value value;
    const char *expected;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const PrintCase &row, std::ostream *out)
{
    *out << row.name;
}

class ValuePrinting : public testing::TestWithParam<PrintCase>
{
};

TEST_P(ValuePrinting, PrintsAsItsKindSays)
{
    EXPECT_EQ(printed(GetParam().value), GetParam().expected);
}

// A std::string selects a different constructor from a literal, though both print in single
// quotes.
const std::string falseText = "false";

// Vector components run together without a separator: 1.5 and 2.5 print as "[1.52.5]".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValuePrinting,
    testing::Values(
        PrintCase{"default", Value(), "unknown"}, PrintCase{"bool_true", Value(true), "1"},
        PrintCase{"float", Value(2.5f), "2.5"}, PrintCase{"int_seven", Value(7), "7"},
        PrintCase{"char", Value('c'), "c"}, PrintCase{"text_false", Value("false"), "'false'"},
        PrintCase{"text_one_letter", Value("x"), "'x'"},
        PrintCase{"string_false", Value(falseText), "'false'"},
        PrintCase{"vector2_unseparated", Value(1.5, 2.5), "[1.52.5]"},
        PrintCase{"vector3", Value(1.0, 2.0, 3.0), "[123]"},
        PrintCase{"vector4", Value(1.0, 2.0, 3.0, 4.5), "[1234.5]"},
        PrintCase{"kind_2", ofKind(2), "unknown"}, PrintCase{"kind_5", ofKind(5), "unknown"},
        PrintCase{"kind_6", ofKind(6), "unknown"}, PrintCase{"kind_10", ofKind(10), "unknown"},
        PrintCase{"kind_15", ofKind(15), "unknown"}, PrintCase{"kind_19", ofKind(19), "unknown"},
        PrintCase{"kind_1000", ofKind(1000), "unknown"},
        PrintCase{"kind_negative", ofKind(-1), "unknown"}),
    [](const testing::TestParamInfo<PrintCase> &info) { return std::string(info.param.name); });

TEST(Value, FollowsTheStreamAndLeavesItAsItWas)
{
    // The caller's flags must reach the inner value, so 255 prints as "ff". Width 5 applies to the
    // 7 itself and leaves four fill characters.
    std::ostringstream out;
    out << std::boolalpha << Value(true) << ' ' << std::hex << Value(255) << ' ' << std::setw(5)
        << std::setfill('*') << Value(7);
    EXPECT_EQ(out.str(), "true ff ****7");
    EXPECT_TRUE(out.flags() & std::ios::boolalpha);
    EXPECT_TRUE(out.flags() & std::ios::hex);
    EXPECT_EQ(out.fill(), '*');
}

TEST(Value, CopiedTextSharesItsCharactersCopiedStringOwnsThem)
{
    const char *text = "shared";
    const Value textValue(text);
    const Value textCopy = textValue;
    EXPECT_EQ(textCopy.kind, Value::Text);
    // This compares addresses: the copy points at the same characters, which must therefore
    // outlive both values.
    EXPECT_EQ(textCopy.textValue, text);

    const Value stringValue(std::string("owned"));
    // Assignment replaces existing text here, and the differing data pointers show that each value
    // holds its own buffer.
    Value stringCopy(std::string("other"));
    stringCopy = stringValue;
    EXPECT_EQ(stringCopy.kind, Value::String);
    EXPECT_EQ(stringCopy.stringValue, "owned");
    EXPECT_NE(stringCopy.stringValue.data(), stringValue.stringValue.data());
}

TEST(Value, ConstructorsFillOnlyTheirDatum)
{
    // The tags are checked as bare numbers, so renumbering the kinds fails here.
    EXPECT_EQ(Value().kind, 0);
    EXPECT_EQ(Value(7).intValue, 7);
    EXPECT_EQ(Value(7).kind, 4);
    EXPECT_EQ(Value("x").kind, 8);
    EXPECT_EQ(Value(std::string("x")).kind, 9);
    EXPECT_TRUE(Value(7).stringValue.empty());
    EXPECT_TRUE(Value("x").stringValue.empty());
}

} // namespace
