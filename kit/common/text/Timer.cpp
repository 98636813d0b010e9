#include "text/Timer.h"

#include <ostream>

namespace common {

namespace pt = boost::posix_time;

Timer::Timer(std::string name, bool autoPrint, std::ostream& out)
    : name_(std::move(name)), autoPrint_(autoPrint), out_(&out), total_(0, 0, 0, 0)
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

std::ostream& operator<<(std::ostream& os, const Timer& t)
{
    os << t.name();
    if (t.startCount() > 1)
        os << " (" << t.startCount() << " starts, average " << t.elapsed() / t.startCount() << ")";
    return os << " " << t.elapsed();
}

} // namespace common
