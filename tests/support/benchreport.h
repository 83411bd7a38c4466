#pragma once

// Google Benchmark reporter that remembers each benchmark's time, so a benchmark program can
// print its goals as ratios of two measurements taken in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace lumora::bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // "BM_Name/min_time:2.000" is remembered as "BM_Name".
            const std::string name = run.benchmark_name();
            m_times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time per iteration of a benchmark; 0 when it did not run.
    double time(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

    // Prints "text: a/b goal" when both ran.
    void ratio(const char *text, const std::string &a, const std::string &b, const char *goal) const
    {
        const double ta = time(a), tb = time(b);
        if (ta > 0 && tb > 0)
            std::printf("%s: %.2f%s\n", text, ta / tb, goal);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace lumora::bench
