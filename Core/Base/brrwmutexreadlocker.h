#pragma once

#include "Core/Base/brrwmutex.h"

namespace Brellin::Thread {

// Holds the read lock of a BrRWMutex for the scope it lives in, exceptions included.
class BrRWMutexReadLocker
{
public:
    explicit BrRWMutexReadLocker(BrRWMutex *mutex) : mutex(mutex) { mutex->lockRead(); }
    virtual ~BrRWMutexReadLocker() { mutex->unlockRead(); }
    BrRWMutexReadLocker(const BrRWMutexReadLocker &) = delete;
    BrRWMutexReadLocker &operator=(const BrRWMutexReadLocker &) = delete;

private:
    BrRWMutex *mutex;
};

} // namespace Brellin::Thread
