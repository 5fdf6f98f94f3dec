/*
 * Checks how a template files its texts by their number of markers and how the process-wide
 * registry hands out templates by error code. Adding a text counts its markers, then either stores
 * it under that count or throws and leaves the template as it was; asking for a text uses the same
 * count as key. The registry works alike one level up, with the code as key and one template per
 * code. Its tests clear it around themselves, since a template left from an earlier test would
 * make registering throw.
 */
#include "Core/Exception/errortemplate.h"

#include "Core/Exception/exexception.h"
#include "tests/Core/Exception/errorstate.h"

#include <gtest/gtest.h>

#include <string>

using namespace Brellin::Errors;
using namespace Brellin::Exceptions::ExException;

namespace {

struct MarkerCase
{
    const char *name;
    const char *text;
    // Expected marker count: an at sign directly followed by a digit counts once. Repeats count
    // again, so "@1 and again @1" gives 2, while "@12" gives 1.
    int key;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const MarkerCase &row, std::ostream *out)
{
    *out << row.name;
}

class MarkerCounting : public testing::TestWithParam<MarkerCase>
{
};

TEST_P(MarkerCounting, StoresTheTextUnderItsNumberOfMarkers)
{
    Template errorTemplate(OperationFailed);
    errorTemplate.addFormat(GetParam().text);
    ASSERT_EQ(errorTemplate.formats.size(), 1u);
    // Compares addresses, not characters: the template hands back the very pointer it was given,
    // so a text must outlive the template.
    EXPECT_EQ(errorTemplate.getFormatString(GetParam().key), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MarkerCounting,
    testing::Values(MarkerCase{"no_marker", "Too many items", 0},
                    MarkerCase{"one_marker", "@1 failed", 1},
                    MarkerCase{"four_markers", "@1 == @2 not in range @3 to @4", 4},
                    MarkerCase{"repeated_marker", "@1 and again @1", 2},
                    MarkerCase{"zero_counts", "@0 is a digit too", 1},
                    MarkerCase{"at_before_letter", "mail@home", 0},
                    MarkerCase{"at_before_blank", "at @ blank", 0},
                    MarkerCase{"at_at_end", "ends in @", 0}, MarkerCase{"digit_run", "@12", 1},
                    MarkerCase{"six_markers", "@1@2@3@4@5@6", 6}),
    [](const testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

TEST(Template, RefusesSevenMarkersWithTheCount)
{
    Template errorTemplate(OperationFailed);
    try {
        // Six markers are the most a text may have; one more makes addFormat throw with the count,
        // 7, as its value.
        errorTemplate.addFormat("@1@2@3@4@5@6@7");
        FAIL() << "no exception";
    } catch (const TooManyTemplateVars &refused) {
        EXPECT_EQ(refused.code(), TooManyItems);
        EXPECT_STREQ(refused.errorString.file, "Core/Exception/src/brException");
        EXPECT_EQ(refused.errorString.line, 39);
        ASSERT_EQ(refused.errorString.variables.size(), 1u);
        EXPECT_EQ(refused.errorString.variables.at(0).kind, Brellin::Value::Int);
        EXPECT_EQ(refused.errorString.variables.at(0).intValue, 7);
    }
    EXPECT_TRUE(errorTemplate.formats.empty());
}

TEST(Template, RefusesASecondTextWithTheSameCountAndKeepsTheFirst)
{
    Template errorTemplate(OperationFailed);
    const char *first = "@1 failed";
    errorTemplate.addFormat(first);
    try {
        // Both texts have one marker, so the second collides although its words differ.
        errorTemplate.addFormat("@1 is null");
        FAIL() << "no exception";
    } catch (const DuplicateTemplateFormat &refused) {
        EXPECT_EQ(refused.code(), DuplicateItem);
        EXPECT_EQ(refused.errorString.line, 44);
        EXPECT_TRUE(refused.errorString.variables.empty());
    }
    EXPECT_EQ(errorTemplate.formats.size(), 1u);
    EXPECT_EQ(errorTemplate.getFormatString(1), first);
}

TEST(Template, AsksWithoutInsertingAndDefaultsToUnknownError)
{
    Template errorTemplate;
    EXPECT_EQ(errorTemplate.id, UnknownError);
    errorTemplate.addFormat("Failed");
    // Asking for a missing count gives null and must not add an entry, as indexing a std::map
    // would.
    EXPECT_EQ(errorTemplate.getFormatString(3), nullptr);
    EXPECT_EQ(errorTemplate.formats.size(), 1u);
}

using Registry = CleanErrorState;

TEST_F(Registry, EmptyRegistryAnswersWithATemplateWithoutTexts)
{
    EXPECT_FALSE(isInitialised());
    EXPECT_FALSE(isRegistered(OperationFailed));
    // An unknown code yields a template with that id and no texts, and the lookup leaves the
    // registry empty.
    const Template found = getRegisteredTemplate(OperationFailed);
    EXPECT_EQ(found.id, OperationFailed);
    EXPECT_TRUE(found.formats.empty());
    EXPECT_TRUE(templateRegistry.empty());
}

TEST_F(Registry, KeepsItsOwnCopyAndRefusesASecondTemplateForTheCode)
{
    Template mine(OperationFailed);
    mine.addFormat("Failed");
    registerTemplate(mine);
    // A change after registering reaches the caller's object but not the registered copy, which
    // keeps its single text.
    mine.addFormat("@1 failed");
    EXPECT_TRUE(isInitialised());
    EXPECT_TRUE(isRegistered(OperationFailed));
    EXPECT_EQ(getRegisteredTemplate(OperationFailed).formats.size(), 1u);

    Template second(OperationFailed);
    second.addFormat("Broken");
    try {
        registerTemplate(second);
        FAIL() << "no exception";
    } catch (const DuplicateTemplate &refused) {
        EXPECT_EQ(refused.code(), DuplicateItem);
        EXPECT_STREQ(refused.errorString.file, "Core/Exception/src/brExceptionTemplate");
        EXPECT_EQ(refused.errorString.line, 34);
    }
    EXPECT_STREQ(getRegisteredTemplate(OperationFailed).getFormatString(0), "Failed");
}

} // namespace
