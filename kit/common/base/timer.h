// A named stopwatch on the microsecond clock: sums the intervals between starts and stops,
// counts the starts, and can print a one-line report when it ends.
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
    // Adds the interval since the last start; a timer that is not running keeps its total.
    void stop();
    boost::posix_time::time_duration elapsed() const;
    void reset();
    bool running() const { return running_; }
    void set_auto_print(bool on) { autoPrint_ = on; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    int startCount() const { return starts_; }
    boost::posix_time::time_duration total() const { return total_; }

private:
    std::string name_;
    std::ostream* out_;
    bool running_ = false;
    boost::posix_time::ptime startTime_;
    boost::posix_time::time_duration total_;
    int starts_ = 0;
    bool autoPrint_;
};

// "name:[ called N times average elapsed time: A] total elapsed time: T", finished intervals only.
std::ostream& operator<<(std::ostream& os, const Timer& t);

} // namespace common
