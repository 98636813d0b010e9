#include "progress.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace common_zbcode {

int32_t SubProgressMonitor::report_percent(double percent)
{
    if (!_parent)
        return 0;
    return _parent->report_percent(std::min(percent, 100.0) * _weight / 100.0 + _total);
}

int32_t SubProgressMonitor::start_new_phase(double weight)
{
    _total += _weight;
    _weight = weight;
    return _parent ? _parent->report_percent(_total) : 0;
}

int32_t InterruptingProgressMonitor::report_percent(double)
{
    ++_calls;
    return (_limit > 0 && _calls > _limit) ? -2 : 0;
}

ConsoleProgressMonitor::ConsoleProgressMonitor(ProgressMonitor* parent) : _parent(parent)
{
    std::printf("0%%                  50%%                100%%\n");
    std::printf("|--------------------|--------------------|\n");
}

int32_t ConsoleProgressMonitor::report_percent(double percent)
{
    const int32_t c = int32_t(kWidth * std::min(percent, 100.0) / 100.0);
    if (c < _stars)
        return 0;
    for (int32_t i = _stars; i < c; ++i) {
        std::fputs("*", stdout);
        std::fflush(stdout);
    }
    if (c >= kWidth && _stars < kWidth)
        std::fputs("\n", stdout);
    _stars = c;
    return 0;
}

int32_t DelayExceptionProgressMonitor::report_percent(double percent)
{
    if (!_parent)
        return 0;
    if (!_inside)
        return _parent->report_percent(percent);
    try {
        const int32_t answer = _parent->report_percent(percent);
        if (answer != 0) {
            _delayed = true;
            _message = "progress monitor reported STATUS_INTERRUPT";
        }
        return answer;
    } catch (const std::exception& e) {
        _delayed = true;
        _message = e.what();
        return 2;
    } catch (...) {
        _delayed = true;
        return 1;
    }
}

void DelayExceptionProgressMonitor::end_exception_unsafe_block()
{
    _inside = false;
    if (!_delayed)
        return;
    _delayed = false;
    if (!_message.empty())
        throw common::KitError(_message);
    throw common::KitError("DelayExceptionProgressMonitor delayed an exception and threw this exception later instead");
}

} // namespace common_zbcode

namespace qbc {
using namespace common_zbcode;

SubProgressMonitor* new_sub_progress_monitor(int32_t (*callback)(void*, int32_t), void* user)
{
    auto* parent = new ProgressMonitorFromCallback(callback, user);
    return new SubProgressMonitor(parent, true);
}
ProgressMonitor* new_dummy_progress_monitor() { return new DummyProgressMonitor; }
ProgressMonitor* new_interrupting_progress_monitor(int32_t limit) { return new InterruptingProgressMonitor(limit); }
ProgressMonitor* new_console_progress_monitor() { return new ConsoleProgressMonitor(nullptr); }
void delete_progress_monitor(ProgressMonitor* monitor) { delete monitor; }
int32_t sub_progress_monitor_start_new_phase(SubProgressMonitor* monitor, double weight)
{
    return monitor->start_new_phase(weight);
}
int32_t call_progress_monitor(void* monitor, int32_t percent)
{
    return monitor ? static_cast<ProgressMonitor*>(monitor)->report_percent(percent) : 0;
}

} // namespace qbc
