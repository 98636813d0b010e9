// A named stopwatch on the microsecond clock.
#pragma once

#include <boost/date_time/posix_time/posix_time.hpp>
#include <iosfwd>
#include <string>

namespace common {

class Timer {
public:
    Timer(std::string name, bool autoPrint, std::ostream& out);
    ~Timer();

    void start();
    void stop();
    boost::posix_time::time_duration elapsed() const;
    const std::string& name() const { return name_; }
    int startCount() const { return starts_; }

private:
    std::string name_;
    bool autoPrint_;
    std::ostream* out_;
    bool running_ = false;
    int starts_ = 0;
    boost::posix_time::ptime startTime_;
    boost::posix_time::time_duration total_;
};

std::ostream& operator<<(std::ostream& os, const Timer& t);

} // namespace common
