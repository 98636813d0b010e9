// Console output of Google Benchmark plus, at the end, the ratio of our time to each peer's for
// every operation, from benchmarks named <operation>_Ours and <operation>_<peer>. With
// --benchmark_repetitions=N each figure is the least of the N repetitions, so that a machine
// shared with other work disturbs the ratios less.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::vector<std::string> operations, std::vector<std::string> peers)
        : operations_(std::move(operations)), peers_(std::move(peers))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            keep_least(cpu_, r.benchmark_name(), r.GetAdjustedCPUTime());
            keep_least(real_, r.benchmark_name(), r.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio of our CPU time to the peer's, one thread each (below 1: faster)\n");
        for (const auto& op : operations_) {
            const double ours = cpu(op + "_Ours");
            if (ours <= 0)
                continue;
            for (const auto& peer : peers_) {
                const double theirs = cpu(op + "_" + peer);
                if (theirs > 0)
                    std::printf("  %-9s vs %-9s %6.2f\n", op.c_str(), peer.c_str(), ours / theirs);
            }
        }
    }

    // Least CPU (wall) time of a benchmark in the run's time unit, 0 when it did not run.
    double cpu(const std::string& name) const { return find(cpu_, name); }
    double real(const std::string& name) const { return find(real_, name); }

private:
    static void keep_least(std::map<std::string, double>& m, const std::string& name, double t)
    {
        auto [it, inserted] = m.emplace(name, t);
        if (!inserted)
            it->second = std::min(it->second, t);
    }
    static double find(const std::map<std::string, double>& m, const std::string& name)
    {
        const auto it = m.find(name);
        return it == m.end() ? 0 : it->second;
    }

    std::vector<std::string> operations_, peers_;
    std::map<std::string, double> cpu_, real_;
};
