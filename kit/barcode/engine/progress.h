// Progress monitors: percentages go up a chain of monitors; an answer of -2 means stop.
#pragma once

#include <cstdint>
#include <string>

namespace common_zbcode {

class ProgressMonitor {
public:
    virtual ~ProgressMonitor() = default;
    virtual int32_t report_percent(double percent) = 0;
};

class ProgressMonitorFromCallback : public ProgressMonitor {
public:
    using Callback = int32_t (*)(void*, int32_t);
    ProgressMonitorFromCallback(Callback callback, void* user) : _user(user), _callback(callback) {}
    int32_t report_percent(double percent) override { return _callback ? _callback(_user, int32_t(percent)) : 0; }

private:
    void* _user;
    Callback _callback;
};

class SubProgressMonitor : public ProgressMonitor {
public:
    SubProgressMonitor(ProgressMonitor* parent, bool owns_parent) : _owns_parent(owns_parent), _parent(parent) {}
    ~SubProgressMonitor() override
    {
        if (_owns_parent)
            delete _parent;
    }
    SubProgressMonitor(const SubProgressMonitor&) = delete;
    SubProgressMonitor& operator=(const SubProgressMonitor&) = delete;
    int32_t report_percent(double percent) override;
    int32_t start_new_phase(double weight);

private:
    double _weight = 0;
    double _total = 0;
    bool _owns_parent;
    ProgressMonitor* _parent;
};

class DummyProgressMonitor : public ProgressMonitor {
public:
    int32_t report_percent(double) override { return 0; }
};

class InterruptingProgressMonitor : public ProgressMonitor {
public:
    explicit InterruptingProgressMonitor(int32_t limit) : _limit(limit) {}
    int32_t report_percent(double) override;

private:
    int32_t _calls = 0;
    int32_t _limit;
};

class ConsoleProgressMonitor : public ProgressMonitor {
public:
    explicit ConsoleProgressMonitor(ProgressMonitor* parent);
    int32_t report_percent(double percent) override;

private:
    ProgressMonitor* _parent;
    int32_t _stars = 0;
    static constexpr int32_t kWidth = 43;
};

class DelayExceptionProgressMonitor : public ProgressMonitor {
public:
    explicit DelayExceptionProgressMonitor(ProgressMonitor* parent) : _parent(parent) {}
    explicit DelayExceptionProgressMonitor(ProgressMonitor& parent) : _parent(&parent) {}
    int32_t report_percent(double percent) override;
    void start_exception_unsafe_block() { _inside = true; }
    void end_exception_unsafe_block();
    const std::string& message() const { return _message; }

private:
    bool _delayed = false;
    std::string _message;
    bool _inside = false;
    ProgressMonitor* _parent;
};

} // namespace common_zbcode

namespace qbc {
common_zbcode::SubProgressMonitor* new_sub_progress_monitor(int32_t (*callback)(void*, int32_t), void* user);
common_zbcode::ProgressMonitor* new_dummy_progress_monitor();
common_zbcode::ProgressMonitor* new_interrupting_progress_monitor(int32_t limit);
common_zbcode::ProgressMonitor* new_console_progress_monitor();
void delete_progress_monitor(common_zbcode::ProgressMonitor* monitor);
int32_t sub_progress_monitor_start_new_phase(common_zbcode::SubProgressMonitor* monitor, double weight);
int32_t call_progress_monitor(void* monitor, int32_t percent);
} // namespace qbc
