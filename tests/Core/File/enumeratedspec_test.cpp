#include "Core/File/enumeratedspec.h"

#include "Core/Exception/fileexception.h"
#include "Core/File/enumeratedsequence.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

using Brellin::File::EnumeratedSequence;
using Brellin::File::EnumeratedSpec;
using BrellinTest::TempDir;

namespace {

struct ParseCase
{
    const char *name;
    const char *spec;
    const char *prefix;
    const char *suffix;
    // Minimum number of characters, filled up with zeros; -1 means that frames are written without
    // padding.
    int width;
    EnumeratedSpec::SpecType type;
    int frame;
    const char *fileName;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const ParseCase &row, std::ostream *out)
{
    *out << row.name;
}

class Parse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(Parse, SplitsTheMarkerAndNamesTheFrame)
{
    const ParseCase &row = GetParam();
    const EnumeratedSpec spec(row.spec, -1);
    // spec keeps the text as given, while a parsed prefix without a folder gains "./"; a text left
    // Plain gains nothing.
    EXPECT_EQ(spec.spec, row.spec);
    EXPECT_EQ(spec.prefix, row.prefix);
    EXPECT_EQ(spec.suffix, row.suffix);
    EXPECT_EQ(spec.width, row.width);
    EXPECT_EQ(spec.type, row.type);
    EXPECT_EQ(spec.fileName(row.frame), row.fileName);
}

constexpr auto Plain = EnumeratedSpec::Plain;
constexpr auto Hash = EnumeratedSpec::Hash;
constexpr auto AtSigns = EnumeratedSpec::AtSigns;
constexpr auto Printf = EnumeratedSpec::Printf;

// The less obvious rows: a single hash wins over at signs beside it, and of two percent signs the
// last one counts. Padding goes in front of the sign, so frame -5 at width 3 gives "0-5". Two
// hashes or a broken run leave the whole text Plain, though "@x@" still sets the width to the 3
// characters it spans. A width such as 99999999999, too big for a 32-bit int, also gives Plain.
INSTANTIATE_TEST_SUITE_P(
    Specs, Parse,
    testing::Values(
        ParseCase{"hash", "shots/img.#.tif", "shots/img.", ".tif", -1, Hash, 7, "shots/img.7.tif"},
        ParseCase{"hash_at_end", "/abs/x#", "/abs/x", "", -1, Hash, 12, "/abs/x12"},
        ParseCase{"hash_beside_at_signs", "img@@.#.tif", "./img@@.", ".tif", -1, Hash, 3,
                  "./img@@.3.tif"},
        ParseCase{"at_signs", "img.@@@@.tif", "./img.", ".tif", 4, AtSigns, 7, "./img.0007.tif"},
        ParseCase{"at_signs_wider_frame", "img.@@@@.tif", "./img.", ".tif", 4, AtSigns, 12345,
                  "./img.12345.tif"},
        ParseCase{"at_signs_negative_frame", "img.@@@.tif", "./img.", ".tif", 3, AtSigns, -5,
                  "./img.0-5.tif"},
        ParseCase{"printf_zero_width", "img.%04d.tif", "./img.", ".tif", 4, Printf, 7,
                  "./img.0007.tif"},
        ParseCase{"printf_width", "img.%4d.tif", "./img.", ".tif", 4, Printf, 7, "./img.0007.tif"},
        ParseCase{"printf_plain", "img.%d.tif", "./img.", ".tif", -1, Printf, 7, "./img.7.tif"},
        ParseCase{"printf_zero_only", "img.%0d.tif", "./img.", ".tif", -1, Printf, 7,
                  "./img.7.tif"},
        ParseCase{"printf_ten", "img.%010d.tif", "./img.", ".tif", 10, Printf, 7,
                  "./img.0000000007.tif"},
        ParseCase{"printf_in_folder", "a/b/img.%03d.exr", "a/b/img.", ".exr", 3, Printf, 7,
                  "a/b/img.007.exr"},
        ParseCase{"printf_last_percent", "50%x.%02d", "./50%x.", "", 2, Printf, 7, "./50%x.07"},
        ParseCase{"printf_other_letter", "img.%x.tif", "img.%x.tif", "", -1, Plain, 7,
                  "img.%x.tif"},
        ParseCase{"printf_no_d", "img.%5.tif", "img.%5.tif", "", -1, Plain, 7, "img.%5.tif"},
        ParseCase{"printf_width_too_big", "img.%99999999999d.tif", "img.%99999999999d.tif", "", -1,
                  Plain, 7, "img.%99999999999d.tif"},
        ParseCase{"two_hashes", "a#b#c.tif", "a#b#c.tif", "", -1, Plain, 7, "a#b#c.tif"},
        ParseCase{"no_marker", "README", "README", "", -1, Plain, 7, "README"},
        ParseCase{"broken_at_run", "img.@x@.tif", "img.@x@.tif", "", 3, Plain, 7, "img.@x@.tif"},
        ParseCase{"marker_in_folder_only", "a#/b", "a#/b", "", -1, Plain, 7, "a#/b"}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(EnumeratedSpecTest, PrintfPatternGivesOneConversion)
{
    EXPECT_EQ(EnumeratedSpec("img.@@@@.tif", -1).printfPattern(), "./img.%04d.tif");
    EXPECT_EQ(EnumeratedSpec("a/b.#.exr", -1).printfPattern(), "a/b.%d.exr");
    EXPECT_EQ(EnumeratedSpec("a/b.#.exr", 3).printfPattern(), "a/b.%03d.exr");
    // A printf spec comes back as written, without the "./" that its parsed prefix gains.
    EXPECT_EQ(EnumeratedSpec("img.%4d.tif", -1).printfPattern(), "img.%4d.tif");
    EXPECT_EQ(EnumeratedSpec("README", -1).printfPattern(), "README");
}

TEST(EnumeratedSpecTest, ConstructorsSetTheWidth)
{
    const EnumeratedSpec empty;
    EXPECT_EQ(empty.spec, "");
    EXPECT_EQ(empty.width, -1);
    EXPECT_EQ(empty.type, Plain);

    // Without a width argument the text is stored but not parsed, so even a hash leaves the type
    // Plain.
    const EnumeratedSpec unparsed("img.#.tif");
    EXPECT_EQ(unparsed.spec, "img.#.tif");
    EXPECT_EQ(unparsed.prefix, "");
    EXPECT_EQ(unparsed.type, Plain);

    EXPECT_EQ(EnumeratedSpec("img.#.tif", 5).width, 5);
    EXPECT_EQ(EnumeratedSpec("img.@@.tif", -1).width, 2);
    const EnumeratedSpec model("x.@@@@@@.tif", -1);
    // The model lends its width of 6 to a hash, while at signs keep their own count.
    EXPECT_EQ(EnumeratedSpec("img.#.tif", model).width, 6);
    EXPECT_EQ(EnumeratedSpec("img.@@.tif", model).width, 2);
    EXPECT_EQ(EnumeratedSpec("img.#.tif", EnumeratedSpec()).width, -1);
}

// Digits that do not fit an int would overflow the width: such a marker is malformed.
TEST(EnumeratedSpecTest, PrintfWidthsEndAtTheLargestInt)
{
    const EnumeratedSpec largest("img.%2147483647d.tif", -1);
    EXPECT_EQ(largest.type, Printf);
    EXPECT_EQ(largest.width, INT_MAX);
    const EnumeratedSpec leadingZeros("img.%0000000000002147483647d.tif", -1);
    EXPECT_EQ(leadingZeros.type, Printf);
    EXPECT_EQ(leadingZeros.width, INT_MAX);
    const EnumeratedSpec beyond("img.%2147483648d.tif", -1);
    EXPECT_EQ(beyond.type, Plain);
    EXPECT_EQ(beyond.width, -1);
    EXPECT_EQ(beyond.fileName(1), "img.%2147483648d.tif");
}

// The stream padded the frame number in a buffer on the stack, which these widths
// overflowed: each ended the process.
TEST(EnumeratedSpecTest, WideFramesAreNamedWhole)
{
    EXPECT_EQ(BrellinTest::runInChild([] {
                  const std::size_t width = 20000000;
                  const EnumeratedSpec specs[] = {
                      EnumeratedSpec("img.%20000000d.tif", -1),
                      EnumeratedSpec("img.#.tif", static_cast<int>(width)),
                      EnumeratedSpec("img." + std::string(width, '@') + ".tif", -1),
                  };
                  for (const EnumeratedSpec &spec : specs) {
                      if (spec.fileName(1) != "./img." + std::string(width - 1, '0') + "1.tif")
                          return "frame 1 of a " + std::to_string(spec.type) + " spec";
                      if (spec.fileName(-7) != "./img." + std::string(width - 2, '0') + "-7.tif")
                          return "frame -7 of a " + std::to_string(spec.type) + " spec";
                  }
                  return std::string();
              }),
              "");
}

// A name that cannot be held is a failure the caller can catch.
TEST(EnumeratedSpecTest, WidthsBeyondMemoryThrow)
{
    if (!BrellinTest::exhaustionThrows)
        GTEST_SKIP() << "the sanitizer reports exhausted memory itself";
    EXPECT_EQ(BrellinTest::runInChild([] {
                  if (!BrellinTest::capAddressSpace(256 << 20))
                      return std::string("no cap");
                  for (const EnumeratedSpec &spec : {EnumeratedSpec("img.%2147483647d.tif", -1),
                                                     EnumeratedSpec("img.#.tif", INT_MAX)}) {
                      try {
                          spec.fileName(1);
                          return "a width of INT_MAX came back for " + spec.spec;
                      } catch (const std::bad_alloc &) {
                      } catch (const std::length_error &) {
                      }
                  }
                  return std::string();
              }),
              "");
}

class OnDisk : public testing::Test
{
protected:
    void frames(const std::string &pattern, std::initializer_list<int> numbers)
    {
        for (int number : numbers) {
            char name[256];
            // The pattern serves as the snprintf format, so it must hold one int conversion; a
            // name of 256 characters or more would be cut.
            std::snprintf(name, sizeof name, pattern.c_str(), number);
            BrellinTest::writeFile(temp.file(name), "");
        }
    }
    std::string spec(const std::string &name) const { return temp.file(name); }

    TempDir temp;
};

TEST_F(OnDisk, AllFramesExistFollowsTheStepPastTheLastFrame)
{
    // this-> is needed because the new local already hides the fixture's spec inside its own
    // initialiser.
    const EnumeratedSpec spec(this->spec("f.#"), -1);
    frames("f.%d", {1, 3});
    // The walk ends at the first frame that reaches or passes the last one: 1, 3, 5 here, and 10,
    // 7, 4, 1 for the downward range below.
    EXPECT_FALSE(spec.allFramesExist(1, 4, 2)); // needs 5 as well
    frames("f.%d", {5});
    EXPECT_TRUE(spec.allFramesExist(1, 4, 2));

    frames("f.%d", {10, 7, 4});
    EXPECT_TRUE(spec.allFramesExist(10, 1, -3));
    ASSERT_EQ(unlink(temp.file("f.4").c_str()), 0);
    EXPECT_FALSE(spec.allFramesExist(10, 1, -3));

    // Step 0 checks just the first frame: frame 1 is there and is enough, frame 2 was not written.
    EXPECT_TRUE(spec.allFramesExist(1, 100, 0));
    EXPECT_FALSE(spec.allFramesExist(2, 100, 0));
    EXPECT_FALSE(spec.allFramesExist(INT_MAX - 1, INT_MAX, 5));
}

TEST_F(OnDisk, HashSequenceLearnsRangeAndWidthFromTheFrames)
{
    frames("img.%04d.tif", {1, 42, 120});
    // The hash gives no width, so it comes from the names: 0001, 0042 and 0120 have four digits,
    // which pads frame 7 to 0007.
    const EnumeratedSequence padded(spec("img.#.tif"));
    EXPECT_EQ(padded.first, 1);
    EXPECT_EQ(padded.last, 120);
    EXPECT_EQ(padded.width, 4);
    EXPECT_EQ(padded.fileName(7), temp.file("img.0007.tif"));
}

TEST_F(OnDisk, HashSequenceTakesTheNarrowestFrameAndIgnoresWhatFollowsTheNumber)
{
    frames("img.%d.tif", {1, 10});
    frames("img.%d.exr", {50});
    // The narrowest number, 1, sets the width. The .exr file counts too, as the suffix is not
    // compared, so the range reaches 50.
    const EnumeratedSequence plain(spec("img.#.tif"));
    EXPECT_EQ(plain.first, 1);
    EXPECT_EQ(plain.last, 50);
    EXPECT_EQ(plain.width, 1);
}

TEST_F(OnDisk, OtherFormsScanWithTheirPattern)
{
    frames("shot_%03d.exr", {3, 8});
    const EnumeratedSequence atSigns(spec("shot_@@@.exr"));
    EXPECT_EQ(atSigns.first, 3);
    EXPECT_EQ(atSigns.last, 8);
    EXPECT_EQ(atSigns.width, 3);
    const EnumeratedSequence printf(spec("shot_%03d.exr"));
    EXPECT_EQ(printf.first, 3);
    EXPECT_EQ(printf.last, 8);
    const EnumeratedSequence plain(spec("shot_003.exr"));
    EXPECT_EQ(plain.first, INT_MAX);
    EXPECT_EQ(plain.last, INT_MIN);
}

TEST_F(OnDisk, PercentSignsInNamesAreText)
{
    // Written directly, as frames() would take this name as a format and act on its %s and %n.
    BrellinTest::writeFile(temp.file("p%s%n.3.tif"), "");
    const EnumeratedSequence hash(spec("p%s%n.#.tif"));
    EXPECT_EQ(hash.first, 3);
    EXPECT_EQ(hash.last, 3);
    BrellinTest::writeFile(temp.file("x%s007.tif"), "");
    const EnumeratedSequence printf(spec("x%s%03d.tif"));
    EXPECT_EQ(printf.first, 7);
    EXPECT_EQ(printf.last, 7);
}

struct RangeCase
{
    const char *name;
    const char *number;
    bool kept;
    int frame;
};

void PrintTo(const RangeCase &row, std::ostream *out)
{
    *out << row.name;
}

// Beside frame 7, written with more digits than any row, one entry with the row's
// number: a number that does not fit an int is no frame, and sscanf used to truncate it.
class IntRange : public testing::TestWithParam<RangeCase>
{
protected:
    IntRange()
    {
        BrellinTest::writeFile(temp.file("img." + widest + ".tif"), "");
        BrellinTest::writeFile(temp.file(std::string("img.") + GetParam().number + ".tif"), "");
    }
    int first() const { return GetParam().kept ? std::min(7, GetParam().frame) : 7; }
    int last() const { return GetParam().kept ? std::max(7, GetParam().frame) : 7; }

    const std::string widest = std::string(21, '0') + "7";
    TempDir temp;
};

TEST_P(IntRange, FrameRangeSkipsNumbersBeyondInt)
{
    int first = 0, last = 0;
    EXPECT_TRUE(EnumeratedSpec::frameRange(temp.file("img.%d.tif"), first, last));
    EXPECT_EQ(first, this->first());
    EXPECT_EQ(last, this->last());
}

TEST_P(IntRange, HashSequenceSkipsNumbersBeyondIntAndTheirWidth)
{
    const EnumeratedSequence sequence(temp.file("img.#.tif"));
    EXPECT_EQ(sequence.first, first());
    EXPECT_EQ(sequence.last, last());
    const std::size_t width = GetParam().kept ? std::strlen(GetParam().number) : widest.size();
    EXPECT_EQ(sequence.width, static_cast<int>(width));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IntRange,
    testing::Values(RangeCase{"int_max", "2147483647", true, INT_MAX},
                    RangeCase{"int_min", "-2147483648", true, INT_MIN},
                    RangeCase{"zeros_before_int_max", "000002147483647", true, INT_MAX},
                    RangeCase{"past_int_max", "2147483648", false, 0},
                    RangeCase{"past_int_min", "-2147483649", false, 0},
                    RangeCase{"eleven_digits", "99999999999", false, 0},
                    RangeCase{"twenty_digits", "99999999999999999999", false, 0}),
    [](const testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

// A folder holding one frame, whatever its number, has a range of that frame alone:
// the top of int is also the value of an empty range's first.
class LoneFrame : public testing::TestWithParam<RangeCase>
{
protected:
    LoneFrame()
    {
        BrellinTest::writeFile(temp.file(std::string("img.") + GetParam().number + ".tif"), "");
    }
    TempDir temp;
};

TEST_P(LoneFrame, FrameRangeFindsIt)
{
    int first = 0, last = 0;
    EXPECT_TRUE(EnumeratedSpec::frameRange(temp.file("img.%d.tif"), first, last));
    EXPECT_EQ(first, GetParam().frame);
    EXPECT_EQ(last, GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Numbers, LoneFrame,
                         testing::Values(RangeCase{"int_max", "2147483647", true, INT_MAX},
                                         RangeCase{"int_min", "-2147483648", true, INT_MIN},
                                         RangeCase{"zero", "0", true, 0}),
                         [](const testing::TestParamInfo<RangeCase> &info) {
                             return std::string(info.param.name);
                         });

// The width of the conversion bounds what is read before the number is judged.
TEST_F(OnDisk, AWidthReadsThatManyCharactersOfALongNumber)
{
    BrellinTest::writeFile(temp.file("img.99999999999.tif"), "");
    BrellinTest::writeFile(temp.file("img. -5.tif"), "");
    int first = 0, last = 0;
    EXPECT_TRUE(EnumeratedSpec::frameRange(spec("img.%04d.tif"), first, last));
    EXPECT_EQ(first, -5);
    EXPECT_EQ(last, 9999);
    const EnumeratedSequence atSigns(spec("img.@@@@.tif"));
    EXPECT_EQ(atSigns.first, -5);
    EXPECT_EQ(atSigns.last, 9999);
}

TEST_F(OnDisk, MissingFolder)
{
    const std::string missing = spec("missing/img.#.tif");
    try {
        // A hash spec throws when its folder is missing; the at-sign form below reports an empty
        // range instead.
        EnumeratedSequence never(missing);
        FAIL() << "no exception";
    } catch (const Brellin::Exceptions::File::FileOpen &failure) {
        EXPECT_EQ(failure.errorString.line, 455);
        EXPECT_STREQ(failure.errorString.file, "Core/File/src/brFileTools");
        ASSERT_EQ(failure.errorString.variables.size(), 2u);
        EXPECT_STREQ(failure.errorString.variables.at(0).textValue,
                     "Cannot find directory in file spec ");
        EXPECT_EQ(failure.errorString.variables.at(1).stringValue, missing);
    }

    const EnumeratedSequence atSigns(spec("missing/img.@@.tif"));
    EXPECT_EQ(atSigns.first, INT_MAX);
    EXPECT_EQ(atSigns.last, INT_MIN);
    int first = 5, last = 6;
    // On failure frameRange returns false and leaves its two outputs as they were.
    EXPECT_FALSE(EnumeratedSpec::frameRange(spec("missing/img.%d.tif"), first, last));
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 6);
}

} // namespace
