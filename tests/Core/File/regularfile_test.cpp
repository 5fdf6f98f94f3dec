#include "Core/File/regularfile.h"

#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

using Brellin::File::RegularFile;
using BrellinTest::TempDir;

namespace {

struct LinesCase
{
    const char *name;
    std::string contents;
};

void PrintTo(const LinesCase &linesCase, std::ostream *stream)
{
    *stream << linesCase.name;
}

class RegularFileLines : public ::testing::TestWithParam<LinesCase>
{
};

// Line for line what std::getline gives, also across the blocks the file is read in.
TEST_P(RegularFileLines, AreThoseOfGetline)
{
    TempDir folder;
    BrellinTest::writeFile(folder.file("lines"), GetParam().contents);
    RegularFile file(folder.file("lines"), O_RDONLY);
    ASSERT_TRUE(file.isOpen());
    std::vector<std::string> read;
    for (std::string line; file.readLine(line);)
        read.push_back(line);

    std::vector<std::string> expected;
    std::istringstream stream(GetParam().contents);
    for (std::string line; std::getline(stream, line);)
        expected.push_back(line);
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegularFileLines,
    ::testing::Values(LinesCase{"empty", ""}, LinesCase{"no_line_feed", "one"},
                      LinesCase{"one_line", "one\n"}, LinesCase{"empty_lines", "\n\na\n\nb"},
                      LinesCase{"line_longer_than_a_block",
                                std::string(200000, 'x') + "\nshort\n" + std::string(70000, 'y')},
                      LinesCase{"line_feed_at_a_block_end",
                                std::string(65535, 'z') + "\n" + std::string(65535, 'w') + "\n"}),
    [](const ::testing::TestParamInfo<LinesCase> &info) { return info.param.name; });

TEST(RegularFile, ReadAfterReadLineGoesOnWhereTheLineEnded)
{
    TempDir folder;
    BrellinTest::writeFile(folder.file("mixed"), "first\nrest of it");
    RegularFile file(folder.file("mixed"), O_RDONLY);
    std::string line;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(line, "first");
    char buffer[64];
    std::string rest;
    for (std::size_t count; (count = file.read(buffer, 4)) > 0;)
        rest.append(buffer, count);
    EXPECT_EQ(rest, "rest of it");
    EXPECT_FALSE(file.readLine(line));
}

TEST(RegularFile, OnlyARegularFileIsKept)
{
    TempDir folder;
    for (const auto kind : BrellinTest::allSpecialFiles) {
        ASSERT_TRUE(BrellinTest::plantSpecialFile(kind, folder.file("special")));
        RegularFile file(folder.file("special"), O_RDONLY);
        EXPECT_FALSE(file.isOpen()) << BrellinTest::specialFileName(kind);
        std::string line;
        EXPECT_FALSE(file.readLine(line));
    }
    BrellinTest::writeFile(folder.file("plain"), "x");
    ASSERT_EQ(link(folder.file("plain").c_str(), folder.file("second").c_str()), 0);
    RegularFile file(folder.file("plain"), O_RDONLY);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.linkCount(), 2u);
}

} // namespace
