/*
 * Checks the exception classes themselves: what a freshly built one answers, what its error record
 * holds, and that a clone matches it. A constructor looks up the template registered for its code
 * and stores the trailing arguments as numbered values, so a template must be registered before
 * the exception is made. The names of class and family enter the record later, when the exception
 * is recorded. The tests share the registry and the error stacks, which the fixture empties around
 * them.
 */
#include "Core/Exception/exceptions.h"

#include "Core/Exception/errorstacks.h"
#include "tests/Core/Exception/errorstate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include <fcntl.h>

using namespace Brellin::Errors;
using namespace Brellin::Exceptions;
using Brellin::Value;

namespace {

struct ClassCase
{
    const char *name;
    // A function rather than an object, so the exception is made inside the test, after the
    // fixture has cleared the registry.
    std::function<std::unique_ptr<ExceptionI>()> make;
    ErrorEnum code;
    const char *family;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const ClassCase &row, std::ostream *out)
{
    *out << row.name;
}

// Gives the rows one common set of arguments, function, file and line and then three values of
// different types, so that one test body can expect the same record from them all.
template <class Class> ClassCase row(const char *name, ErrorEnum code, const char *family)
{
    return {name,
            [] {
                return std::make_unique<Class>("unknown()", "Core/File/src/brFileTools", 7,
                                               Value("open"), std::string("/a path"), 3);
            },
            code, family};
}

// Function and file are compared by address, so a clone must share the source's strings rather
// than duplicate them. A failed ASSERT leaves this helper but not the calling test.
void expectSameRecord(const ErrorString &copy, const ErrorString &source)
{
    EXPECT_EQ(copy.errorTemplate.id, source.errorTemplate.id);
    EXPECT_EQ(copy.errorTemplate.formats, source.errorTemplate.formats);
    EXPECT_EQ(copy.function, source.function);
    EXPECT_EQ(copy.file, source.file);
    EXPECT_EQ(copy.line, source.line);
    EXPECT_EQ(copy.className, source.className);
    EXPECT_EQ(copy.familyName, source.familyName);
    EXPECT_EQ(copy.errorCode, source.errorCode);
    ASSERT_EQ(copy.variables.size(), source.variables.size());
    for (const auto &[key, value] : source.variables) {
        const Value &copied = copy.variables.at(key);
        EXPECT_EQ(copied.kind, value.kind);
        EXPECT_EQ(copied.textValue, value.textValue);
        EXPECT_EQ(copied.stringValue, value.stringValue);
        EXPECT_EQ(copied.intValue, value.intValue);
    }
}

class ConcreteClasses : public CleanErrorState, public testing::WithParamInterface<ClassCase>
{
};

TEST_P(ConcreteClasses, AnswerAndCloneThemselves)
{
    const std::unique_ptr<ExceptionI> made = GetParam().make();
    EXPECT_EQ(made->code(), GetParam().code);
    EXPECT_STREQ(made->name(), GetParam().name);
    EXPECT_STREQ(made->familyName(), GetParam().family);
    EXPECT_EQ(made->refCount, 1);

    const ErrorString &record = made->errorString;
    EXPECT_EQ(record.errorTemplate.id, GetParam().code);
    EXPECT_TRUE(record.errorTemplate.formats.empty());
    // code() answers from the class, while the record's own errorCode stays UnknownError after
    // construction. The class and family names stay null until recordException fills them.
    EXPECT_EQ(record.errorCode, UnknownError);
    EXPECT_EQ(record.className, nullptr);
    EXPECT_EQ(record.familyName, nullptr);
    // This holds for Errno too: given values, it does not add the error number and message that it
    // takes when it gets none.
    EXPECT_EQ(record.variables.size(), 3u);

    // A value other than the starting 1 shows that clone copies the count instead of starting
    // afresh.
    made->refCount = 5;
    const std::unique_ptr<ExceptionI> copy(made->clone());
    // typeid on the dereferenced pointers gives the dynamic types, so a class that merely
    // inherited its parent's clone would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*made));
    EXPECT_EQ(copy->refCount, 5);
    EXPECT_EQ(copy->code(), made->code());
    EXPECT_STREQ(copy->name(), made->name());
    EXPECT_STREQ(copy->familyName(), made->familyName());
    expectSameRecord(copy->errorString, record);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, ConcreteClasses,
    testing::Values(
        row<File::FileOpen>("FileOpen", OperationFailed, "FileException"),
        row<File::FileRead>("FileRead", OperationFailed, "FileException"),
        row<File::FileWrite>("FileWrite", OperationFailed, "FileException"),
        row<File::DirectoryMake>("DirectoryMake", OperationFailed, "FileException"),
        row<ExException::DuplicateTemplate>("DuplicateTemplate", DuplicateItem, "ExException"),
        row<ExException::TooManyTemplateVars>("TooManyTemplateVars", TooManyItems, "ExException"),
        row<ExException::DuplicateTemplateFormat>("DuplicateTemplateFormat", DuplicateItem,
                                                  "ExException"),
        row<ExException::UnregisteredErrorEnum>("UnregisteredErrorEnum", NotRegistered,
                                                "ExException"),
        row<ExException::ErrorEnumNeedsDefault>("ErrorEnumNeedsDefault", DefaultNeeded,
                                                "ExException"),
        row<AssertionFailed>("AssertionFailed", AssertionFailure, "Exception"),
        row<Errno>("Errno", RuntimeError, "Exception")),
    [](const testing::TestParamInfo<ClassCase> &info) { return std::string(info.param.name); });

using Construction = CleanErrorState;

TEST_F(Construction, TakesTheRegisteredTemplateAndTheValuesInOrder)
{
    Template mine(OperationFailed);
    mine.addFormat("@1 failed");
    registerTemplate(mine);

    const File::FileRead none("unknown()", "f", 1);
    const File::FileRead two("unknown()", "f", 1, 1, 2);
    EXPECT_TRUE(none.errorString.variables.empty());
    EXPECT_EQ(two.errorString.variables.size(), 2u);
    EXPECT_EQ(two.errorString.variables.at(1).intValue, 2);
    // The template comes whole from the registry: the text for one value is present even though
    // this exception carries none.
    EXPECT_STREQ(none.errorString.errorTemplate.getFormatString(1), "@1 failed");
}

struct FileCase
{
    const char *name;
    const char *file;
    const char *stored;
};

void PrintTo(const FileCase &row, std::ostream *out)
{
    *out << row.name;
}

class SourceFile : public CleanErrorState, public testing::WithParamInterface<FileCase>
{
};

TEST_P(SourceFile, IsKeptFromItsLastBackslashOn)
{
    // The cut keeps the backslash itself, so "C:\src\Core\brFileTools" becomes "\brFileTools", and
    // a path ending in a backslash shrinks to that one character. Forward slashes do not count.
    const File::FileRead raised("unknown()", GetParam().file, 1);
    EXPECT_STREQ(raised.errorString.file, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SourceFile,
    testing::Values(FileCase{"no_backslash", "Core/File/src/brFileTools",
                             "Core/File/src/brFileTools"},
                    FileCase{"backslashes", "C:\\src\\Core\\brFileTools", "\\brFileTools"},
                    FileCase{"ends_in_backslash", "C:\\src\\", "\\"}),
    [](const testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

TEST_F(Construction, ErrnoCarriesTheFailedCallsNumberAndMessage)
{
    ASSERT_EQ(open("/nonexistent-brellin-folder/file", O_RDONLY), -1);
    // Takes the errno left by the failed open, so no call that could change errno may come
    // between. The number goes to key 0, its message to key 1.
    const Errno failure("unknown()", "Core/Base/src/brThread", 12);
    const auto &variables = failure.errorString.variables;
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables.at(0).kind, Value::Int);
    EXPECT_EQ(variables.at(0).intValue, ENOENT);
    EXPECT_EQ(variables.at(1).kind, Value::Text);
    EXPECT_STREQ(variables.at(1).textValue, std::strerror(ENOENT));
    EXPECT_EQ(failure.errorString.errorTemplate.id, RuntimeError);
}

TEST_F(Construction, RecordingNamesTheClassAndFamilyInTheCaughtException)
{
    try {
        throw File::FileWrite("unknown()", "Core/File/src/brFileTools", 174);
    } catch (ExceptionI &caught) {
        // Recording writes into the exception it gets by pointer; catching by reference makes that
        // the same object the checks then read.
        recordException(&caught, 0, "unknown()", "here", 1);
        EXPECT_STREQ(caught.errorString.className, "FileWrite");
        EXPECT_STREQ(caught.errorString.familyName, "FileException");
    }
}

} // namespace
