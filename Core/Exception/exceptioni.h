#pragma once
// The interface of the foundation's exceptions. Thrown by value, caught by reference;
// each carries one error record.

#include "Core/Base/value.h"
#include "Core/Exception/brrefcounter.h"
#include "Core/Exception/errorstring.h"

#include <utility>

namespace Brellin::Exceptions {

class ExceptionI : public BrRefCounter
{
public:
    virtual Errors::ErrorEnum code() const = 0;
    // A heap copy of the same concrete class; the caller owns it.
    virtual ExceptionI *clone() const = 0;
    // Unqualified class and family names; static texts.
    virtual const char *name() const = 0;
    virtual const char *familyName() const = 0;

    // Read and written in place by the error stacks.
    Errors::ErrorString errorString;

protected:
    // function and file are kept as pointers (string literals); a file holding a
    // backslash is kept from its last backslash on.
    ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code);
    ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
               Value first);
    ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
               Value first, Value second);
    ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
               Value first, Value second, Value third);
    ExceptionI(const ExceptionI &) = default;
    ExceptionI &operator=(const ExceptionI &) = default;
};

} // namespace Brellin::Exceptions

// clang-format off
// The four answers of a concrete class.
#define BRELLIN_EXCEPTION_ANSWERS(Class, Family, Code)                                    \
    Brellin::Errors::ErrorEnum code() const override { return Code; }                     \
    Brellin::Exceptions::ExceptionI *clone() const override { return new Class(*this); }  \
    const char *name() const override { return #Class; }                                  \
    const char *familyName() const override { return #Family; }

// The constructors of a concrete class that take its Values.
#define BRELLIN_EXCEPTION_VALUE_CONSTRUCTORS(Class, Family, Code)                         \
    Class(const char *function, const char *file, int line, Brellin::Value first)         \
        : Family(function, file, line, Code, std::move(first)) {}                         \
    Class(const char *function, const char *file, int line, Brellin::Value first,         \
          Brellin::Value second)                                                          \
        : Family(function, file, line, Code, std::move(first), std::move(second)) {}      \
    Class(const char *function, const char *file, int line, Brellin::Value first,         \
          Brellin::Value second, Brellin::Value third)                                    \
        : Family(function, file, line, Code, std::move(first), std::move(second),         \
                 std::move(third)) {}

// A concrete class with all four constructor forms.
#define BRELLIN_EXCEPTION_CLASS(Class, Family, Code)                                      \
    class Class : public Family                                                           \
    {                                                                                     \
    public:                                                                               \
        Class(const char *function, const char *file, int line)                           \
            : Family(function, file, line, Code) {}                                       \
        BRELLIN_EXCEPTION_VALUE_CONSTRUCTORS(Class, Family, Code)                         \
        BRELLIN_EXCEPTION_ANSWERS(Class, Family, Code)                                    \
    };
// clang-format on
