// The cost of BrRWMutex beside pthread_rwlock_t and std::shared_mutex: one lock and
// unlock with nobody else about, and the total read throughput of 4 and 8 threads on one
// lock. The ratios at the end compare the figures of this one run.

#include "Core/Base/brrwmutex.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using Brellin::Thread::BrRWMutex;

// Wraps three read-write locks in structs with the same four methods, so that one set of templates
// measures them alike. registerFamily() builds each benchmark's name from a family and the
// wrapper's name; RatioReporter files the finished runs under those names, and printRatios() puts
// the same names together again to find its pairs. The names are thus the only link between
// registering and comparing. Ratios can be printed only after the run has filled the reporter's
// map.
struct BrLock
{
    static constexpr const char *name = "BrRWMutex";
    BrRWMutex lock;
    void lockRead() { lock.lockRead(); }
    void unlockRead() { lock.unlockRead(); }
    void lockWrite() { lock.lockWrite(); }
    void unlockWrite() { lock.unlockWrite(); }
};

struct PthreadLock
{
    static constexpr const char *name = "pthread_rwlock_t";
    PthreadLock() { pthread_rwlock_init(&lock, nullptr); }
    ~PthreadLock() { pthread_rwlock_destroy(&lock); }
    pthread_rwlock_t lock;
    void lockRead() { pthread_rwlock_rdlock(&lock); }
    // POSIX has one unlock call for both modes: the lock itself knows how it is held.
    void unlockRead() { pthread_rwlock_unlock(&lock); }
    void lockWrite() { pthread_rwlock_wrlock(&lock); }
    void unlockWrite() { pthread_rwlock_unlock(&lock); }
};

struct SharedMutexLock
{
    static constexpr const char *name = "std::shared_mutex";
    std::shared_mutex lock;
    void lockRead() { lock.lock_shared(); }
    // Unlike pthread, std::shared_mutex needs the unlock that matches the mode; unlock() on a
    // shared hold is undefined behaviour.
    void unlockRead() { lock.unlock_shared(); }
    void lockWrite() { lock.lock(); }
    void unlockWrite() { lock.unlock(); }
};

// The lock is local and the benchmark is registered without Threads(), so no other thread can
// reach it.
template <class Lock> void uncontendedRead(benchmark::State &state)
{
    Lock lock;
    for (auto _ : state) {
        lock.lockRead();
        lock.unlockRead();
    }
}

template <class Lock> void uncontendedWrite(benchmark::State &state)
{
    Lock lock;
    for (auto _ : state) {
        lock.lockWrite();
        lock.unlockWrite();
    }
}

// One lock shared by every thread of a run; the read section reads one shared value.
template <class Lock> Lock sharedLock;
int sharedValue = 42;

template <class Lock> void readThroughput(benchmark::State &state)
{
    // A variable template gives one object per Lock type, so the threads of a run contend for the
    // same lock, which also serves both the 4 and the 8 thread run.
    Lock &lock = sharedLock<Lock>;
    for (auto _ : state) {
        lock.lockRead();
        // Keeps the compiler from dropping the otherwise unused read. Nothing writes sharedValue,
        // so the readers need no further care.
        benchmark::DoNotOptimize(sharedValue);
        lock.unlockRead();
    }
    // Each thread reports its own iterations and the library adds them up, so items_per_second is
    // the rate of all threads together; UseRealTime() bases it on wall-clock time.
    state.SetItemsProcessed(state.iterations());
}

template <class Lock> void registerFamily()
{
    const std::string lock = Lock::name;
    benchmark::RegisterBenchmark(("uncontended_read/" + lock).c_str(), uncontendedRead<Lock>);
    benchmark::RegisterBenchmark(("uncontended_write/" + lock).c_str(), uncontendedWrite<Lock>);
    benchmark::RegisterBenchmark(("readers/" + lock).c_str(), readThroughput<Lock>)
        ->Threads(4)
        ->Threads(8)
        ->UseRealTime();
}

// Prints as usual and keeps each run's time per iteration and item rate by name.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colour codes are left out when the output goes to a file or a pipe.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Failed runs have no usable figures, and aggregates such as mean or median are not
            // single runs. With repetitions the last one stands, since it overwrites the entry of
            // the same name.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            Figures &figures = results[run.benchmark_name()];
            figures.time = run.GetAdjustedRealTime();
            const auto rate = run.counters.find("items_per_second");
            // The uncontended benchmarks set no item count, so they have no such counter and their
            // rate stays 0.
            figures.rate = rate == run.counters.end() ? 0.0 : double(rate->second);
        }
    }

    void printRatios() const
    {
        std::printf("\nBrRWMutex against the others\n");
        timeRatio("uncontended_read", PthreadLock::name, 2.5);
        timeRatio("uncontended_write", PthreadLock::name, 2.5);
        timeRatio("uncontended_read", SharedMutexLock::name, 0);
        timeRatio("uncontended_write", SharedMutexLock::name, 0);
        for (const char *threads : {"4", "8"}) {
            rateRatio(threads, PthreadLock::name, 0);
            // A goal of 0 means none. The std::string makes this a comparison of text, not of
            // pointers.
            rateRatio(threads, SharedMutexLock::name, std::string(threads) == "8" ? 0.35 : 0);
        }
    }

private:
    struct Figures
    {
        double time = 0;
        double rate = 0;
    };

    // Returns null for a benchmark that did not run, for instance because a filter left it out;
    // the callers then print no line.
    const Figures *find(const std::string &name) const
    {
        const auto found = results.find(name);
        return found == results.end() ? nullptr : &found->second;
    }

    static void print(const std::string &what, double ratio, double goal, bool atMost)
    {
        std::printf("  %-52s %6.2fx", what.c_str(), ratio);
        if (goal > 0) {
            // Times should stay below their goal and rates above it: 2.10 against 2.5 with atMost
            // is met, 0.30 against 0.35 without it is missed.
            const bool met = atMost ? ratio <= goal : ratio >= goal;
            std::printf("  (goal %s %.2fx: %s)", atMost ? "<=" : ">=", goal,
                        met ? "met" : "missed");
        }
        std::printf("\n");
    }

    void timeRatio(const std::string &family, const std::string &other, double goal) const
    {
        const Figures *mine = find(family + "/" + BrLock::name);
        const Figures *theirs = find(family + "/" + other);
        if (mine && theirs && theirs->time > 0)
            print(family + " time, over " + other, mine->time / theirs->time, goal, true);
    }

    void rateRatio(const std::string &threads, const std::string &other, double goal) const
    {
        // Must match what the library appends for UseRealTime() and Threads(), as in
        // readers/BrRWMutex/real_time/threads:8. Another option in registerFamily() that alters
        // the name would make these lines vanish without an error.
        const std::string suffix = "/real_time/threads:" + threads;
        const Figures *mine = find(std::string("readers/") + BrLock::name + suffix);
        const Figures *theirs = find("readers/" + other + suffix);
        if (mine && theirs && theirs->rate > 0)
            print(threads + " readers' throughput, over " + other, mine->rate / theirs->rate, goal,
                  false);
    }

    std::map<std::string, Figures> results;
};

} // namespace

int main(int argc, char **argv)
{
    registerFamily<BrLock>();
    registerFamily<PthreadLock>();
    registerFamily<SharedMutexLock>();
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken the library's own flags out of argv, so whatever is left is a mistake
    // and stops the program before measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
