/*
 * Checks the mapping from numeric result codes to user-visible text. A parameterised suite
 * compares fixed codes with their exact strings, and two plain tests cover the line feed in one
 * text and the fallback for codes that have no text of their own. The fallback is process-wide
 * state: setErrorText replaces it, and errorText then returns it for codes without an entry.
 */
#include "Core/Licensing/resultcodes.h"

#include <gtest/gtest.h>

#include <algorithm>

using Brellin::Licensing::errorText;
using Brellin::Licensing::setErrorText;

struct CodeText {
    int code;
    const char *text;
};

class ResultText : public testing::TestWithParam<CodeText>
{
};

TEST_P(ResultText, FixedText)
{
    EXPECT_STREQ(errorText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultText,
    testing::Values(
        CodeText{-5000, "OK"},
        CodeText{-4942, "You must be root to perform this action."},
        CodeText{-4941, "There was an error connecting to the FLEXlm windows service."},
        CodeText{-4940, "Failed to start the FLEXlm license server."},
        CodeText{-4939, "Failed to stop the FLEXlm license server."},
        CodeText{-4938, "The Brellin FLEXlm server is currently not running."},
        CodeText{-4930, "The Brellin FLEXlm server appears not to be installed.\nYou should "
                        "install the Brellin Keystane (BKS) and try again."},
        CodeText{-4929, "The Brellin FLEXlm server failed to execute the given command."},
        CodeText{-4928, "Unable to verify the Brellin FLEXlm server status."},
        CodeText{-4927, "Failed to launch Brellin FLEXlm server utility lmreread."},
        CodeText{-4923, "Insufficient privileges for this operation."},
        CodeText{-4922, "Internal error, Trenvask application not found."},
        CodeText{-4921, "Failed to execute command with elevated privileges."},
        CodeText{-4917, "An error occurred while wirting to the destination file."},
        CodeText{-4916, "The currently installed Brellin FLEXlm server is obsolete."}),
    [](const testing::TestParamInfo<CodeText> &info) {
        // gtest accepts only letters, digits and underscores in these names, so the minus sign is
        // dropped: -4942 gives code_4942.
        return "code_" + std::to_string(-info.param.code);
    });

TEST(ResultText, NotInstalledTextHasOneLineFeed)
{
    const std::string text = errorText(ResultServerNotInstalled);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(text.find("installed.\nYou"), std::string::npos);
}

TEST(ResultText, CodesWithoutATextFallBackToTheCustomText)
{
    // -4963 and -4944 fall in the gap between -5000 and -4942, while -5001 and -4914 lie past the
    // two ends of the table.
    const int unlisted[] = {ResultCustomError, 0, 1, -5001, -4914, -4963, -4944};
    for (int code : unlisted)
        EXPECT_STREQ(errorText(code), "Unknown error.") << code;

    // The return value is the code itself, so a caller can store a text and return the matching
    // result in one statement.
    EXPECT_EQ(setErrorText("Disk on fire"), ResultCustomError);
    for (int code : unlisted)
        EXPECT_STREQ(errorText(code), "Disk on fire") << code;
    EXPECT_STREQ(errorText(ResultOk), "OK");

    // Restores the built-in fallback, since the custom text would otherwise outlive this test and
    // reach later ones in the same process.
    setErrorText("");
    EXPECT_STREQ(errorText(ResultCustomError), "Unknown error.");
}
