// A console reporter for benchmarks measured against a peer in the same run: it keeps the CPU and
// wall times of single runs (or the means of repeated runs) by benchmark name, and at the end
// prints our time, the peer's and their ratio, then whatever report the benchmark adds.
#pragma once

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

namespace bench {

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    // `what` names the page measured; `after` runs once the ratio is printed.
    PeerRatioReporter(std::string ours, std::string theirs, std::string what, std::function<void()> after)
        : ours_(std::move(ours)), theirs_(std::move(theirs)), what_(std::move(what)), after_(std::move(after))
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")) {
                const std::string name = r.run_name.function_name;
                cpu_[name] = r.GetAdjustedCPUTime(), real_[name] = r.GetAdjustedRealTime();
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ours = cpu_.find(ours_), theirs = cpu_.find(theirs_);
        if (ours != cpu_.end() && theirs != cpu_.end() && theirs->second > 0)
            std::printf("\n%s: ours %.1f ms, Tesseract %.1f ms per page (CPU); ratio %.2f (below 1: faster); wall "
                        "time ratio %.2f\n",
                        what_.c_str(), ours->second, theirs->second, ours->second / theirs->second,
                        real_[ours_] / real_[theirs_]);
        if (after_)
            after_();
    }

private:
    std::string ours_, theirs_, what_;
    std::function<void()> after_;
    std::map<std::string, double> cpu_, real_;
};

// Tesseract runs on one thread, as ours: OpenMP reads its thread limit when it loads, before main,
// so a bench started without OMP_THREAD_LIMIT=1 starts itself again with the limit set. True once
// the limit holds; false (after a message naming `bench`) when the bench cannot start again.
inline bool on_one_omp_thread(char** argv, const char* bench)
{
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit && std::strcmp(limit, "1") == 0)
        return true;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "%s: cannot start itself again with OMP_THREAD_LIMIT=1: %s\n", bench, std::strerror(errno));
    return false;
}

// Runs the registered benchmarks with the reporter.
inline int run_against_peer(int argc, char** argv, PeerRatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
