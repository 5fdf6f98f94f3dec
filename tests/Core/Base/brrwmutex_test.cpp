#include "Core/Base/brrwmutex.h"
#include "Core/Base/brrwmutexreadlocker.h"
#include "Core/Base/brrwmutexwritelocker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using Brellin::Thread::BrRWMutex;
using Brellin::Thread::BrRWMutexReadLocker;
using Brellin::Thread::BrRWMutexWriteLocker;

namespace {

// Hands control from one thread to another.
class Latch
{
public:
    explicit Latch(int count = 1) : count(count) {}
    void countDown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--count <= 0)
            released.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return count <= 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    int count;
};

// What the threads did, in the order they did it.
class EventLog
{
public:
    void add(const std::string &event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // The minute only guards against a hang of a broken lock.
    bool waitFor(const std::string &event)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1),
                                [&] { return position(event) >= 0; });
    }
    bool has(const std::string &event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return position(event) >= 0;
    }
    // True when every event of earlier was logged before later.
    bool before(const std::vector<std::string> &earlier, const std::string &later)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int laterAt = position(later);
        return laterAt >= 0 && std::all_of(earlier.begin(), earlier.end(), [&](auto &event) {
                   const int at = position(event);
                   return at >= 0 && at < laterAt;
               });
    }

private:
    int position(const std::string &event) const
    {
        const auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : static_cast<int>(found - events.begin());
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

// A thread whose kernel state the test can watch: parkedIn() returns once the thread
// sleeps in a futex that lies inside a given object, which proves that it is blocked in
// that lock or condition and not merely slow to get there.
class Worker
{
public:
    explicit Worker(std::function<void()> body)
        : thread([this, body] {
              tid = static_cast<pid_t>(syscall(SYS_gettid));
              started.countDown();
              body();
              done = true;
          })
    {
        started.wait();
    }
    // After a failure the thread may be stuck in a broken lock for good: end the program
    // with the failure shown rather than hang in join.
    ~Worker()
    {
        if (!done && testing::Test::HasFailure()) {
            std::fprintf(stderr, "A thread is still blocked after the failure above.\n");
            std::_Exit(1);
        }
        thread.join();
    }

    template <class Object> bool parkedIn(const Object &object) const
    {
        const auto begin = reinterpret_cast<std::uintptr_t>(&object);
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
        // Only a guard against a hang: a correct lock parks the thread at once.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            std::ifstream state(path);
            long number = -1;
            std::string address;
            if (state >> number >> address && number == SYS_futex) {
                const auto word = std::stoull(address, nullptr, 16);
                if (word >= begin && word < begin + sizeof(Object))
                    return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

private:
    pid_t tid = 0;
    std::atomic<bool> done{false};
    Latch started;
    std::thread thread;
};

class LockOrder : public testing::Test
{
protected:
    BrRWMutex lock;
    EventLog log;
};

TEST_F(LockOrder, WriterWaitsForBothReadersAndALaterReaderWaitsForTheWriter)
{
    Latch bothReading(2), releaseReaders, releaseWriter, releaseLateReader;
    auto reader = [&](const std::string &name) {
        return [&, name] {
            lock.lockRead();
            log.add(name + " locked");
            bothReading.countDown();
            releaseReaders.wait();
            log.add(name + " unlocking");
            lock.unlockRead();
        };
    };
    Worker first(reader("r1")), second(reader("r2"));
    bothReading.wait(); // two threads hold the read lock at once

    Worker writer([&] {
        lock.lockWrite();
        log.add("w locked");
        releaseWriter.wait();
        log.add("w unlocking");
        lock.unlockWrite();
    });
    ASSERT_TRUE(writer.parkedIn(lock));
    EXPECT_FALSE(log.has("w locked"));

    Worker lateReader([&] {
        lock.lockRead();
        log.add("r4 locked");
        releaseLateReader.wait();
        lock.unlockRead();
    });
    ASSERT_TRUE(lateReader.parkedIn(lock));
    EXPECT_FALSE(log.has("r4 locked"));

    releaseReaders.countDown();
    ASSERT_TRUE(log.waitFor("w locked"));
    EXPECT_TRUE(log.before({"r1 unlocking", "r2 unlocking"}, "w locked"));
    ASSERT_TRUE(lateReader.parkedIn(lock));
    EXPECT_FALSE(log.has("r4 locked"));

    releaseWriter.countDown();
    ASSERT_TRUE(log.waitFor("r4 locked"));
    EXPECT_TRUE(log.before({"w unlocking"}, "r4 locked"));
    releaseLateReader.countDown();
}

TEST_F(LockOrder, SecondWriterWaitsForTheFirstUnlock)
{
    Latch firstWriting, releaseFirst;
    Worker first([&] {
        lock.lockWrite();
        log.add("w1 locked");
        firstWriting.countDown();
        releaseFirst.wait();
        log.add("w1 unlocking");
        lock.unlockWrite();
    });
    firstWriting.wait();
    Worker second([&] {
        lock.lockWrite();
        log.add("w2 locked");
        lock.unlockWrite();
    });
    ASSERT_TRUE(second.parkedIn(lock));
    EXPECT_FALSE(log.has("w2 locked"));
    releaseFirst.countDown();
    ASSERT_TRUE(log.waitFor("w2 locked"));
    EXPECT_TRUE(log.before({"w1 unlocking"}, "w2 locked"));
}

// waitRead: the waiting reader lets a writer in and comes back only after unlockWrite,
// holding the read lock again.
TEST_F(LockOrder, WaitReadLetsAWriterInAndReturnsHoldingTheReadLock)
{
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    Latch releaseReader, writerHolds, releaseWriter;
    Worker reader([&] {
        lock.lockRead();
        lock.waitRead(&condition);
        log.add("r back");
        releaseReader.wait();
        log.add("r unlocking");
        lock.unlockRead();
    });
    ASSERT_TRUE(reader.parkedIn(condition));

    Worker writer([&] {
        lock.lockWrite();
        log.add("w locked");
        pthread_cond_broadcast(&condition);
        writerHolds.countDown();
        releaseWriter.wait();
        log.add("w unlocking");
        lock.unlockWrite();
    });
    writerHolds.wait();
    ASSERT_TRUE(reader.parkedIn(lock)); // woken, but the writer's section holds it off
    EXPECT_FALSE(log.has("r back"));
    releaseWriter.countDown();
    ASSERT_TRUE(log.waitFor("r back"));
    EXPECT_TRUE(log.before({"w unlocking"}, "r back"));

    Worker laterWriter([&] {
        lock.lockWrite();
        log.add("w2 locked");
        lock.unlockWrite();
    });
    ASSERT_TRUE(laterWriter.parkedIn(lock));
    EXPECT_FALSE(log.has("w2 locked"));
    releaseReader.countDown();
    ASSERT_TRUE(log.waitFor("w2 locked"));
    EXPECT_TRUE(log.before({"r unlocking"}, "w2 locked"));
    pthread_cond_destroy(&condition);
}

// waitWrite: readers come and go while the holder waits; woken, it returns only after
// they have left, and no reader gets in before its unlockWrite.
TEST_F(LockOrder, WaitWriteLetsReadersInAndReturnsWhenTheyHaveLeft)
{
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    Latch releaseWriter, firstReading, releaseFirstReader;
    Worker writer([&] {
        lock.lockWrite();
        lock.waitWrite(&condition);
        log.add("w back");
        releaseWriter.wait();
        log.add("w unlocking");
        lock.unlockWrite();
    });
    ASSERT_TRUE(writer.parkedIn(condition));

    Worker passingReader([&] {
        lock.lockRead();
        lock.unlockRead();
        log.add("passing reader done");
    });
    ASSERT_TRUE(log.waitFor("passing reader done"));
    Worker firstReader([&] {
        lock.lockRead();
        log.add("r1 locked");
        firstReading.countDown();
        releaseFirstReader.wait();
        log.add("r1 unlocking");
        lock.unlockRead();
    });
    firstReading.wait();

    pthread_cond_broadcast(&condition);
    ASSERT_TRUE(writer.parkedIn(lock)); // waiting for the reader to leave
    EXPECT_FALSE(log.has("w back"));

    Worker lateReader([&] {
        lock.lockRead();
        log.add("r2 locked");
        lock.unlockRead();
    });
    ASSERT_TRUE(lateReader.parkedIn(lock));

    releaseFirstReader.countDown();
    ASSERT_TRUE(log.waitFor("w back"));
    EXPECT_TRUE(log.before({"r1 unlocking"}, "w back"));
    ASSERT_TRUE(lateReader.parkedIn(lock));
    EXPECT_FALSE(log.has("r2 locked"));
    releaseWriter.countDown();
    ASSERT_TRUE(log.waitFor("r2 locked"));
    EXPECT_TRUE(log.before({"w unlocking"}, "r2 locked"));
    pthread_cond_destroy(&condition);
}

// A leaked lock would make the writer wait for ever; the minute is only a hang guard.
bool writableWithinAMinute(BrRWMutex &lock)
{
    auto writing = std::async(std::launch::async, [&] { BrRWMutexWriteLocker locker(&lock); });
    return writing.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
}

TEST(BrRWMutexLockers, ReadLockerReleasesWhenItsBlockIsLeftByAnException)
{
    BrRWMutex lock;
    try {
        BrRWMutexReadLocker locker(&lock);
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(writableWithinAMinute(lock));
}

TEST(BrRWMutexLockers, WriteLockerReleasesWhenItsBlockIsLeftByAnException)
{
    BrRWMutex lock;
    try {
        BrRWMutexWriteLocker locker(&lock);
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(writableWithinAMinute(lock));
}

} // namespace
