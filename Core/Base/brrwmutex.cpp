/*
 * One mutex guards both counts. A writer keeps it for its whole write section, while a reader
 * holds it just long enough to change its count. Writers that still wait are counted too, so new
 * readers queue on noWriters until that count is zero, and writers wait on noReaders for the last
 * reader to leave.
 */
#include "Core/Base/brrwmutex.h"

namespace Brellin::Thread {

BrRWMutex::BrRWMutex()
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&noReaders, nullptr);
    pthread_cond_init(&noWriters, nullptr);
}

BrRWMutex::~BrRWMutex()
{
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&noReaders);
    pthread_cond_destroy(&noWriters);
}

void BrRWMutex::lockRead()
{
    pthread_mutex_lock(&mutex);
    while (writers != 0)
        pthread_cond_wait(&noWriters, &mutex);
    ++readers;
    pthread_mutex_unlock(&mutex);
}

void BrRWMutex::unlockRead()
{
    pthread_mutex_lock(&mutex);
    releaseRead();
    pthread_mutex_unlock(&mutex);
}

void BrRWMutex::lockWrite()
{
    pthread_mutex_lock(&mutex);
    ++writers;
    while (readers != 0)
        pthread_cond_wait(&noReaders, &mutex);
}

void BrRWMutex::unlockWrite()
{
    releaseWrite();
    pthread_mutex_unlock(&mutex);
}

void BrRWMutex::waitRead(pthread_cond_t *condition)
{
    pthread_mutex_lock(&mutex);
    // The count drops and the wait begins under one hold of the mutex, so a signaller that takes
    // the write lock cannot slip in between.
    releaseRead();
    pthread_cond_wait(condition, &mutex);
    // A writer inside holds the mutex, so none is in its write section now.
    ++readers;
    pthread_mutex_unlock(&mutex);
}

void BrRWMutex::waitWrite(pthread_cond_t *condition)
{
    releaseWrite();
    pthread_cond_wait(condition, &mutex);
    ++writers;
    while (readers != 0)
        pthread_cond_wait(&noReaders, &mutex);
}

// Both release helpers run with the mutex held.
void BrRWMutex::releaseRead()
{
    --readers;
    if (writers == 0)
        pthread_cond_broadcast(&noWriters);
    if (readers == 0)
        pthread_cond_broadcast(&noReaders);
}

void BrRWMutex::releaseWrite()
{
    // With a second writer waiting the count goes from 2 to 1: new readers stay shut out, and the
    // broadcast on noReaders lets that writer in.
    if (--writers == 0)
        pthread_cond_broadcast(&noWriters);
    if (readers == 0)
        pthread_cond_broadcast(&noReaders);
}

} // namespace Brellin::Thread
