#include "base/timer.h"

#include <ostream>

namespace common {

namespace pt = boost::posix_time;

Timer::Timer(std::string name, bool autoPrint, std::ostream& out)
    : name_(std::move(name)), out_(&out), total_(0, 0, 0, 0), autoPrint_(autoPrint)
{
}

Timer::~Timer()
{
    if (autoPrint_)
        *out_ << *this << std::endl;
}

void Timer::start()
{
    running_ = true;
    startTime_ = pt::microsec_clock::local_time();
    ++starts_;
}

void Timer::stop()
{
    // Stopping twice must not count the last interval twice, nor a never-started timer
    // turn its total into not-a-date-time.
    if (running_)
        total_ += pt::microsec_clock::local_time() - startTime_;
    running_ = false;
}

pt::time_duration Timer::elapsed() const
{
    if (running_)
        return total_ + (pt::microsec_clock::local_time() - startTime_);
    return total_;
}

void Timer::reset()
{
    total_ = pt::time_duration(0, 0, 0, 0);
    starts_ = 0;
    running_ = false;
}

std::ostream& operator<<(std::ostream& os, const Timer& t)
{
    os << t.name() << ":";
    if (t.startCount() >= 2)
        os << " called " << t.startCount() << " times average elapsed time: " << t.total() / t.startCount();
    return os << " total elapsed time: " << t.total();
}

} // namespace common
