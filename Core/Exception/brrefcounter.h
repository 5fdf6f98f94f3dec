#pragma once

// The root of the exception tree. Every object starts with a count of 1 and a copy
// takes the count of its source; nothing else uses it.
class BrRefCounter
{
public:
    BrRefCounter() = default;
    BrRefCounter(const BrRefCounter &) = default;
    BrRefCounter &operator=(const BrRefCounter &) = default;
    virtual ~BrRefCounter() = default;

    int refCount = 1;
};
