#include "Core/Base/stringtools.h"

#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <sstream>
#include <stdexcept>

using namespace Brellin;

TEST(Trim, RemovesTheTrimSetOnBothSides)
{
    // Spaces, tabs, carriage returns, line feeds, form feeds and vertical tabs all go, but blanks
    // inside the text stay, as in "a b".
    EXPECT_EQ(trim("  \tvalue \r\n"), "value");
    EXPECT_EQ(trim(" \t\f\v\r\n"), "");
    EXPECT_EQ(trim("\vx\v"), "x");
    EXPECT_EQ(trimLeft("  a b  "), "a b  ");
    EXPECT_EQ(trimRight("  a b  "), "  a b");
    EXPECT_EQ(trimRight(""), "");
}

TEST(ParseBool, WordsAndNumbers)
{
    // Words match by their beginning and without regard to case, so "yesterday" passes through
    // "yes". Numbers are true when nonzero, and "0x10" must not stop at its leading 0.
    for (const char *truth : {"  Yes", "TRUE", "vero", "Vrai ou faux", "TRUEISH", "yesterday", "1",
                              "0x10", "-1", "\v 5"})
        EXPECT_TRUE(parseBool(truth)) << truth;
    // A lone "t" is too short to match. A leading vertical tab is skipped before a number, as in
    // "\v 5" above, but not before a word, so "\vtrue" is false.
    for (const char *falsehood : {"false", "no", "0", "", "t", "\vtrue"})
        EXPECT_FALSE(parseBool(falsehood)) << falsehood;
    EXPECT_FALSE(parseBool(nullptr));
}

TEST(SplitString, SkipsEmptyTokens)
{
    using Tokens = std::vector<std::string>;
    // The separators come first and the text second. Each character of the first argument splits
    // on its own, so "a,;b;" yields a and b with no empty token between or after them.
    EXPECT_EQ(splitString(" ", "  a  b "), (Tokens{"a", "b"}));
    EXPECT_EQ(splitString(",;", "a,;b;"), (Tokens{"a", "b"}));
    EXPECT_EQ(splitString(",", ""), Tokens{});
    EXPECT_EQ(splitString(",", ",,,"), Tokens{});
    // With no separators the whole text is one token, blanks included, unless the text is empty
    // too.
    EXPECT_EQ(splitString("", "a b"), Tokens{"a b"});
    EXPECT_EQ(splitString("", ""), Tokens{});
}

TEST(WhitespaceHelpers, FirstLastAndRemove)
{
    EXPECT_EQ(firstNonSpaceChar(" \tab "), "a");
    EXPECT_EQ(lastNonSpaceChar(" ab \n"), "b");
    EXPECT_EQ(firstNonSpaceChar("   "), "");
    EXPECT_EQ(lastNonSpaceChar(""), "");
    EXPECT_EQ(removeWhitespace(" a\tb\nc "), "abc");
    EXPECT_EQ(toLower("MiXeD 1"), "mixed 1");
    EXPECT_EQ(toUpper("MiXeD 1"), "MIXED 1");
}

TEST(CompareStrings, SignedAndUnsignedBytes)
{
    // Byte 0xE9 is -23 when signed and 233 when unsigned, while 'a' is 97 either way. The order of
    // the two strings therefore flips between the overloads.
    const char a[] = "a";
    const char e9[] = "\xE9";
    EXPECT_EQ(compareStrings(a, e9), 1);
    EXPECT_EQ(compareStrings(reinterpret_cast<const unsigned char *>(a),
                             reinterpret_cast<const unsigned char *>(e9)),
              -1);
    EXPECT_EQ(compareStrings("abc", "abc"), 0);
    EXPECT_EQ(compareStrings("ab", "abc"), -1);
    EXPECT_EQ(compareStrings("abd", "abc"), 1);
    EXPECT_EQ(compareStringsNoCase("HeLLo", "hello"), 0);
    EXPECT_EQ(compareStringsNoCase("a", "B"), -1);
    EXPECT_EQ(compareStringsNoCase(reinterpret_cast<const unsigned char *>("Zz"),
                                   reinterpret_cast<const unsigned char *>("zZ")),
              0);
}

TEST(CompareLengthPrefixed, LengthByteDecidesTies)
{
    // The first byte holds the length and no zero ends the array, so a comparison must stop by
    // count. Where the shared bytes are equal, the shorter one sorts first: 2 before 3.
    const unsigned char ab[] = {2, 'a', 'b'};
    const unsigned char abc[] = {3, 'a', 'b', 'c'};
    const unsigned char abd[] = {3, 'a', 'b', 'd'};
    const unsigned char empty[] = {0};
    EXPECT_EQ(compareLengthPrefixed(ab, abc), -1);
    EXPECT_EQ(compareLengthPrefixed(abc, ab), 1);
    EXPECT_EQ(compareLengthPrefixed(abd, abc), 1);
    EXPECT_EQ(compareLengthPrefixed(empty, empty), 0);
}

TEST(Copies, CopyAndDuplicate)
{
    // The buffer starts full of x, so the text check passes only if the copy writes its own
    // terminating zero.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(copyString(buffer, "abc"), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(stringLength(buffer), 3);

    char untouched[4] = "xyz";
    // A zero or negative count copies nothing. A positive count adds no terminator: two bytes over
    // "xyz" leave the z in place.
    EXPECT_EQ(copyBytes(untouched, "abc", 0), untouched);
    EXPECT_EQ(copyBytes(untouched, "abc", -3), untouched);
    EXPECT_STREQ(untouched, "xyz");
    copyBytes(untouched, "ab", 2);
    EXPECT_STREQ(untouched, "abz");

    unsigned char wide[4] = {};
    const unsigned char source[] = {0xE9, 'a', 0};
    copyString(wide, source);
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[2], 0);

    // The duplicate belongs to the caller and must be released with delete[].
    char *copy = duplicateString("dup");
    EXPECT_STREQ(copy, "dup");
    delete[] copy;
}

TEST(NumberText, DefaultsWidthsAndNotations)
{
    EXPECT_EQ(toString(-5), "-5");
    EXPECT_EQ(toString(-12), "-12");
    EXPECT_EQ(toString(42, 5, '0'), "00042");
    EXPECT_EQ(toString(-7, 4, '0'), "00-7");
    EXPECT_EQ(toString(42, -1, '0'), "42");
    EXPECT_EQ(toString(42, 0, '0'), "42");
    EXPECT_EQ(toString(42, -5, '0'), "42");
    EXPECT_EQ(toString(42, 2, '0'), "42");
    EXPECT_EQ(toString(42, 3, ' '), " 42");
    EXPECT_EQ(toString(INT_MIN, 12, '0'), "0-2147483648");
    EXPECT_EQ(toString(1234567.0, -1), "1.23457e+06");
    EXPECT_EQ(toString(0.5f, -1), "0.5");
    EXPECT_EQ(toString(3.14159, 3), "3.14");
    EXPECT_EQ(toString(3.5f, 2, false), "3.50");
    EXPECT_EQ(toString(3.5f, 2, true), "3.50e+00");
    EXPECT_EQ(toString(2.0f, 0, false), "2.");
}

TEST(NumberText, NotationFlagsAreAddedNotExchanged)
{
    // Both notation bits end up set because each helper adds its own without clearing the other.
    // Standard streams then print hexadecimal floating notation, so chain the helpers with care.
    std::ostringstream stream;
    showScientific(showFixed(stream));
    setStreamPrecision(stream, 3);
    EXPECT_EQ(stream.flags() & std::ios::floatfield, std::ios::fixed | std::ios::scientific);
    EXPECT_TRUE(stream.flags() & std::ios::showpoint);
    EXPECT_EQ(stream.precision(), 3);
}

// The stream builds a field and a long notation in buffers on the stack, which texts of
// some megabytes overflowed: each of these ended the process.
TEST(NumberText, LongTextsAreWhole)
{
    EXPECT_EQ(BrellinTest::runInChild([] {
                  const std::size_t width = 20000000;
                  const std::string one = toString(1, width, '0');
                  if (one != std::string(width - 1, '0') + "1")
                      return "1 in a field of 20000000";
                  if (toString(-7, width, '*') != std::string(width - 2, '*') + "-7")
                      return "-7 in a field of 20000000";
                  const std::string zeros(width - 1, '0');
                  if (toString(3.5f, width, false) != "3.5" + zeros)
                      return "3.5 fixed with 20000000 digits";
                  if (toString(3.5f, width, true) != "3.5" + zeros + "e+00")
                      return "3.5 scientific with 20000000 digits";
                  return "";
              }),
              "");
}

std::string streamed(float value, int precision, bool scientific)
{
    std::ostringstream stream;
    stream.setf(scientific ? std::ios::scientific : std::ios::fixed);
    stream.setf(std::ios::showpoint);
    stream.precision(precision);
    stream << value;
    return stream.str();
}

// Past a float's last exact digit only zeros follow; the text still equals the stream's.
TEST(NumberText, LongNotationsMatchTheStream)
{
    const float values[] = {3.5f,   1.0f / 3.0f, -0.0f,    FLT_MAX,   FLT_MIN,
                            1e-45f, -123.456f,   INFINITY, -INFINITY, NAN};
    for (float value : values) {
        for (int precision : {0, 6, 112, 149, 150, 160, 161, 1000, 70000}) {
            for (bool scientific : {false, true}) {
                EXPECT_EQ(toString(value, precision, scientific),
                          streamed(value, precision, scientific))
                    << value << " with precision " << precision << (scientific ? " e" : " f");
            }
        }
    }
}

// A text that cannot be held is a failure the caller can catch.
TEST(NumberText, TextsBeyondMemoryThrow)
{
    if (!BrellinTest::exhaustionThrows)
        GTEST_SKIP() << "the sanitizer reports exhausted memory itself";
    EXPECT_EQ(BrellinTest::runInChild([] {
                  if (!BrellinTest::capAddressSpace(256 << 20))
                      return "no cap";
                  try {
                      toString(1, INT_MAX, '0');
                      return "a field of INT_MAX came back";
                  } catch (const std::bad_alloc &) {
                  } catch (const std::length_error &) {
                  }
                  try {
                      toString(1.0f, INT_MAX, false);
                      return "INT_MAX digits came back";
                  } catch (const std::bad_alloc &) {
                  } catch (const std::length_error &) {
                  }
                  return "";
              }),
              "");
}

// The name becomes part of the gtest test name, so it must be unique and use only letters, digits
// and underscores.
struct PathCase {
    const char *name;
    const char *path;
    char separator;
    const char *extension;
};

class FileExtension : public testing::TestWithParam<PathCase>
{
};

TEST_P(FileExtension, Extracts)
{
    EXPECT_EQ(fileExtension(GetParam().path, GetParam().separator), GetParam().extension);
}

// A separator at index 0 of the whole path starts no extension, but one after a folder does, so
// ".profile" and "dir/.profile" differ. A slash after the last dot, as in "a.b/c", means there is
// none.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileExtension,
    testing::Values(PathCase{"plain", "file.txt", '.', ".txt"},
                    PathCase{"two_extensions", "a/b.tar.gz", '.', ".gz"},
                    PathCase{"dot_file", ".profile", '.', ""},
                    PathCase{"dot_dot", "..", '.', ""},
                    PathCase{"dot_file_in_folder", "dir/.profile", '.', ".profile"},
                    PathCase{"dot_in_folder_only", "a.b/c", '.', ""},
                    PathCase{"no_separator", "README", '.', ""},
                    PathCase{"other_separator", "x_y", '_', "_y"},
                    PathCase{"slash_separator", "a/b", '/', ""}),
    [](const testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST(PathParts, DirNameBaseNameRemoveExtension)
{
    // A path without a slash lies in ".", and a file directly under the root keeps "/" as its
    // folder.
    EXPECT_EQ(dirName("file"), ".");
    EXPECT_EQ(dirName("/file"), "/");
    EXPECT_EQ(dirName("/a/b"), "/a");
    EXPECT_EQ(dirName("a/b/c"), "a/b");
    EXPECT_EQ(dirName("a/b/"), "a/b");
    EXPECT_EQ(baseName("/a/b"), "b");
    EXPECT_EQ(baseName("dir/"), "");
    EXPECT_EQ(baseName("plain"), "plain");
    EXPECT_EQ(removeExtension("a/b.tar.gz"), "a/b.tar");
    EXPECT_EQ(removeExtension("README"), "README");
    // The part removed matches what the extension lookup finds for this path, so the whole file
    // name goes and the folder with its slash remains.
    EXPECT_EQ(removeExtension("dir/.profile"), "dir/");
    EXPECT_EQ(cutAtLast("a-b-c", "-"), "a-b");
    EXPECT_EQ(cutAtLast("abc", "x"), "abc");
    EXPECT_EQ(cutAtLast("abc", ""), "abc");
}
