#pragma once
// A reader/writer lock with writer preference, built from one mutex and two conditions.
// Not re-entrant: never lock again while holding the write lock, never ask for the write
// lock while holding a read lock, and take no second read lock while a writer may wait.

#include <pthread.h>

namespace Brellin::Thread {

class BrRWMutex
{
public:
    BrRWMutex();
    // The lock must be free.
    ~BrRWMutex();
    BrRWMutex(const BrRWMutex &) = delete;
    BrRWMutex &operator=(const BrRWMutex &) = delete;

    void lockRead();
    // May run on any thread.
    void unlockRead();
    // The write section runs with the internal mutex held.
    void lockWrite();
    // Only on the thread that called lockWrite.
    void unlockWrite();

    // For a read holder: gives the read lock up while waiting on condition. On return the
    // read lock is held again, ahead of any writer that waits.
    void waitRead(pthread_cond_t *condition);
    // For the write holder: gives the write lock up while waiting on condition; returns
    // holding it again, once the readers that came in meanwhile have left.
    void waitWrite(pthread_cond_t *condition);

private:
    void releaseRead();
    void releaseWrite();

    pthread_cond_t noReaders;
    pthread_cond_t noWriters;
    pthread_mutex_t mutex;
    int readers = 0;
    // Holders and waiters both: a raised count closes the lock to new readers.
    int writers = 0;
};

} // namespace Brellin::Thread
