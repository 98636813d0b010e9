// Progress and cancellation: engine operations report percentages (0 to 100) into monitors;
// a negative answer of the caller's callback stops the work by throwing ProgressMonitorStop.
#pragma once

#include "base/basic_exception.h"
#include "base/timer.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace common {

class ProgressMonitor {
public:
    virtual ~ProgressMonitor() = default;
    virtual void report_percent(double percent) = 0;
};

// The caller asked to stop: not a failure of the work, so it is no KitError and a handler of the
// kit's failures lets it pass; a handler of BasicException or std::exception takes it, so such a
// handler on its way catches it first. Out of line for the same reason as KitError.
class ProgressMonitorStop : public BasicException {
public:
    static constexpr int32_t CODE = -2;
    ProgressMonitorStop();
    ~ProgressMonitorStop() override;
};

class DummyProgressMonitor : public ProgressMonitor {
public:
    void report_percent(double) override {}
};

// Maps one phase of a job into a slice of its parent's range.
class SubProgressMonitor : public ProgressMonitor {
public:
    explicit SubProgressMonitor(ProgressMonitor* parent) : parent_(parent) {}
    void start_new_phase(double weight);
    void report_percent(double percent) override;

private:
    double weight_ = 0;
    double start_ = 0;
    ProgressMonitor* parent_;
};

// Records every report with its time since construction.
class TestProgressMonitor : public ProgressMonitor {
public:
    explicit TestProgressMonitor(ProgressMonitor* parent);
    void report_percent(double percent) override;
    std::ostream& print(std::ostream& os) const;
    std::vector<std::pair<int64_t, double>> records() const;

private:
    std::vector<std::pair<int64_t, double>> records_;
    Timer timer_;
    ProgressMonitor* parent_;
};

using VekProgressCallback = int (*)(void* user, int step, int current, int end);

// Percentages into calls of the caller's C callback over [start, end].
class VekProgressMonitor : public ProgressMonitor {
public:
    VekProgressMonitor(VekProgressCallback callback, void* user, int start, int end, int step)
        : callback_(callback), end_(end), start_(start), step_(step), user_(user)
    {
    }
    void report_percent(double percent) override;

private:
    VekProgressCallback callback_;
    int32_t end_;
    int32_t start_;
    int32_t step_;
    void* user_;
};

class ConsoleProgressMonitor : public ProgressMonitor {
public:
    explicit ConsoleProgressMonitor(ProgressMonitor* parent);
    void report_percent(double percent) override;

private:
    ProgressMonitor* parent_;
    int32_t printed_ = 0;
    int32_t width_ = 43;
};

// Holds back an exception of its parent while inside a block where throwing is unsafe; the
// block's end throws common::KitError with the text of what was held back.
class DelayExceptionProgressMonitor : public ProgressMonitor {
public:
    explicit DelayExceptionProgressMonitor(ProgressMonitor* parent) : parent_(parent) {}
    explicit DelayExceptionProgressMonitor(ProgressMonitor& parent) : parent_(&parent) {}
    void report_percent(double percent) override;
    void start_exception_unsafe_block() { inside_ = true; }
    void end_exception_unsafe_block();

private:
    bool pending_ = false;
    std::string message_;
    bool inside_ = false;
    ProgressMonitor* parent_;
};

} // namespace common
