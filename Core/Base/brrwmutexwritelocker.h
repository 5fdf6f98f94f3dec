#pragma once

#include "Core/Base/brrwmutex.h"

namespace Brellin::Thread {

// Holds the write lock of a BrRWMutex for the scope it lives in, exceptions included.
class BrRWMutexWriteLocker
{
public:
    explicit BrRWMutexWriteLocker(BrRWMutex *mutex) : mutex(mutex) { mutex->lockWrite(); }
    virtual ~BrRWMutexWriteLocker() { mutex->unlockWrite(); }
    BrRWMutexWriteLocker(const BrRWMutexWriteLocker &) = delete;
    BrRWMutexWriteLocker &operator=(const BrRWMutexWriteLocker &) = delete;

private:
    BrRWMutex *mutex;
};

} // namespace Brellin::Thread
