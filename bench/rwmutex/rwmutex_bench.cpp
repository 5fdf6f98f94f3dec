// The cost of BrRWMutex beside pthread_rwlock_t and std::shared_mutex: one lock and
// unlock with nobody else about, and the total read throughput of 4 and 8 threads on one
// lock. The ratios at the end compare the figures of this one run.
//
// After every run its lock is checked: it is free, a writer takes it, a reader waits while
// the writer holds it and gets in once it has left, a second reader joins the first, and
// a writer waits for both readers to leave. A run whose lock fails that is reported as an
// error and the program ends with 1.
//
//   bench_rwmutex [--check] [--benchmark_filter=...]
//                  --check: a few thousand iterations a run, each checked, no goal judged

#include "Core/Base/brrwmutex.h"

#include "bench/support/checkmode.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Brellin::Thread::BrRWMutex;
using namespace std::chrono_literals;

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

// Whether flag was raised within limit.
bool raisedWithin(const std::atomic<bool> &flag, std::chrono::milliseconds limit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!flag) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// A thread stuck in a broken lock can never be joined: say so and end here.
[[noreturn]] void stuck(const std::string &run, const char *what)
{
    std::fprintf(stderr, "bench_rwmutex: %s: %s\n", run.c_str(), what);
    std::fflush(nullptr);
    std::_Exit(1);
}

// A thread that does one thing with a lock when told, and holds it until released.
class Holder
{
public:
    Holder(std::function<void()> take, std::function<void()> give)
        : thread([this, take, give] {
              take();
              in = true;
              while (!released)
                  std::this_thread::sleep_for(100us);
              give();
          })
    {
    }
    ~Holder() { thread.join(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    bool isIn() const { return in; }
    bool inWithin(std::chrono::milliseconds limit) const { return raisedWithin(in, limit); }
    void release() { released = true; }

private:
    std::atomic<bool> in{false};
    std::atomic<bool> released{false};
    std::thread thread;
};

// Empty when lock, after a run, is free and works; else what it did wrong. A thread that
// is merely slow to arrive passes the "waits" steps; one let in beside a holder fails.
template <class Lock> std::string checkAfterRun(Lock &lock, const std::string &run)
{
    const auto reader = [&lock] {
        return std::make_unique<Holder>([&lock] { lock.lockRead(); },
                                        [&lock] { lock.unlockRead(); });
    };
    const auto writer = [&lock] {
        return std::make_unique<Holder>([&lock] { lock.lockWrite(); },
                                        [&lock] { lock.unlockWrite(); });
    };
    constexpr auto enough = 1s;
    constexpr auto pause = 10ms;
    std::string wrong;

    auto firstWriter = writer();
    if (!firstWriter->inWithin(enough))
        stuck(run, "a writer could not take the lock after the run");
    auto firstReader = reader();
    std::this_thread::sleep_for(pause);
    if (firstReader->isIn())
        wrong = "a reader got in while a writer held the lock";
    firstWriter->release();
    if (!firstReader->inWithin(enough))
        stuck(run, "a reader could not get in once the writer had left");
    auto secondReader = reader();
    if (!secondReader->inWithin(enough))
        stuck(run, "a second reader could not join the first");
    auto secondWriter = writer();
    std::this_thread::sleep_for(pause);
    if (secondWriter->isIn() && wrong.empty())
        wrong = "a writer got in while two readers held the lock";
    firstReader->release();
    secondReader->release();
    if (!secondWriter->inWithin(enough))
        stuck(run, "a writer could not get in once the readers had left");
    secondWriter->release();
    return wrong;
}

int checkedRuns = 0;

template <class Lock> void checkLock(benchmark::State &state, Lock &lock, const char *family)
{
    const std::string run = std::string(family) + "/" + Lock::name;
    const std::string wrong = checkAfterRun(lock, run);
    if (!wrong.empty()) {
        std::fprintf(stderr, "bench_rwmutex: %s: %s\n", run.c_str(), wrong.c_str());
        state.SkipWithError(wrong.c_str());
    }
    ++checkedRuns;
}

template <class Lock> void uncontendedRead(benchmark::State &state)
{
    Lock lock;
    for (auto _ : state) {
        lock.lockRead();
        lock.unlockRead();
    }
    checkLock(state, lock, "uncontended_read");
}

template <class Lock> void uncontendedWrite(benchmark::State &state)
{
    Lock lock;
    for (auto _ : state) {
        lock.lockWrite();
        lock.unlockWrite();
    }
    checkLock(state, lock, "uncontended_write");
}

// One lock shared by every thread of a run; the read section reads one shared value.
template <class Lock> Lock sharedLock;
int sharedValue = 42;

template <class Lock> void readThroughput(benchmark::State &state)
{
    Lock &lock = sharedLock<Lock>;
    for (auto _ : state) {
        lock.lockRead();
        benchmark::DoNotOptimize(sharedValue);
        lock.unlockRead();
    }
    state.SetItemsProcessed(state.iterations());
    // Every thread has left its loop by now.
    if (state.thread_index() == 0)
        checkLock(state, lock, "readers");
}

// iterations: each run's (each thread's) count, 0 for Google Benchmark's own choice.
template <class Lock> void registerFamily(int iterations)
{
    const std::string lock = Lock::name;
    std::vector<benchmark::internal::Benchmark *> runs{
        benchmark::RegisterBenchmark(("uncontended_read/" + lock).c_str(), uncontendedRead<Lock>),
        benchmark::RegisterBenchmark(("uncontended_write/" + lock).c_str(), uncontendedWrite<Lock>),
        benchmark::RegisterBenchmark(("readers/" + lock).c_str(), readThroughput<Lock>)
            ->Threads(4)
            ->Threads(8)
            ->UseRealTime()};
    if (iterations > 0) {
        for (benchmark::internal::Benchmark *run : runs)
            run->Iterations(iterations);
    }
}

// Prints as usual and keeps each run's time per iteration and item rate by name, and
// counts the runs that ended in an error. judgeGoals: false for a check run, whose
// figures stand for nothing.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(bool judgeGoals)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), judgeGoals(judgeGoals)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                ++failures;
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // A check run's names carry its fixed iteration count; the ratios look without.
            benchmark::BenchmarkName name = run.run_name;
            name.iterations.clear();
            Figures &figures = results[name.str()];
            figures.time = run.GetAdjustedRealTime();
            const auto rate = run.counters.find("items_per_second");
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

    int failedRuns() const { return failures; }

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

    void print(const std::string &what, double ratio, double goal, bool atMost) const
    {
        std::printf("  %-52s %6.2fx", what.c_str(), ratio);
        if (goal > 0 && judgeGoals) {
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

    const bool judgeGoals;
    std::map<std::string, Figures> results;
    int failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const bool checkOnly = BrellinBench::takeCheckFlag(argc, argv);
    const int iterations = checkOnly ? 2000 : 0;
    registerFamily<BrLock>(iterations);
    registerFamily<PthreadLock>(iterations);
    registerFamily<SharedMutexLock>(iterations);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(!checkOnly);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    if (reporter.failedRuns() > 0) {
        std::printf("%d runs left their lock broken: the figures above do not hold\n",
                    reporter.failedRuns());
        return 1;
    }
    if (checkOnly)
        std::printf("checked after each of the %d runs: its lock was free, a writer took it, a "
                    "reader waited for the writer, a second reader joined the first, and a "
                    "writer waited for both readers\n",
                    checkedRuns);
    return 0;
}
