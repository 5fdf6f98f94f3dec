#pragma once

namespace Brellin::Errors {

// The library's error codes; their meaning is the text registerErrorTemplates gives them.
enum ErrorEnum : int {
    NoError = 0,
    UnknownError = 1,
    OutOfRange = 2,
    WrongType = 3,
    OperationFailed = 4,
    AllocationFailed = 5,
    ArithmeticOverflow = 6,
    ArithmeticUnderflow = 7,
    UndefinedItem = 8,
    NullPointer = 9,
    TooManyItems = 10,
    DuplicateItem = 11,
    NotRegistered = 12,
    DefaultNeeded = 13,
    NotSupported = 14,
    MissingItem = 15,
    UnknownItem = 16,
    BadValue = 17,
    TooBig = 18,
    TooSmall = 19,
    Busy = 20,
    Locked = 21,
    AssertionFailure = 22,
    RuntimeError = 23,
};

} // namespace Brellin::Errors
