#include "text/ProgressMonitor.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>

namespace common {

namespace {

std::mutex& records_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

ProgressMonitorStop::ProgressMonitorStop() : BasicException("computation was canceled", CODE) {}

ProgressMonitorStop::~ProgressMonitorStop() = default;

void SubProgressMonitor::start_new_phase(double weight)
{
    start_ += weight_;
    weight_ = weight;
    if (parent_)
        parent_->report_percent(start_);
}

void SubProgressMonitor::report_percent(double p)
{
    if (parent_)
        parent_->report_percent(std::min(p, 100.0) * weight_ / 100 + start_);
}

void VekProgressMonitor::report_percent(double p)
{
    if (!user_ || !callback_)
        return;
    const double fraction = std::min(p, 100.0) / 100;
    const int current = static_cast<int>(static_cast<double>(start_) + static_cast<double>(end_ - start_) * fraction);
    if (callback_(user_, step_, current, end_) < 0)
        throw ProgressMonitorStop();
}

TestProgressMonitor::TestProgressMonitor(ProgressMonitor* parent) : timer_("", false, std::cout), parent_(parent)
{
    timer_.start();
}

void TestProgressMonitor::report_percent(double p)
{
    if (parent_)
        parent_->report_percent(p);
    const int64_t elapsed = timer_.elapsed().total_microseconds();
    std::lock_guard<std::mutex> lock(records_mutex());
    records_.emplace_back(elapsed, p);
}

std::vector<std::pair<int64_t, double>> TestProgressMonitor::records() const
{
    std::lock_guard<std::mutex> lock(records_mutex());
    return records_;
}

std::ostream& TestProgressMonitor::print(std::ostream& os) const
{
    os << "<html>" << std::endl;
    os << " <body>" << std::endl;
    os << " <h1>TestProgressMonitor: report</h1>" << std::endl;
    os << "<p>" << std::endl;
    os << "nb calls=" << records_.size() << " <br>" << std::endl;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!localtime_r(&now, &local))
        throw KitError("could not convert calendar time to local time");
    static const char* MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%s-%02d %02d:%02d:%02d", local.tm_year + 1900, MONTHS[local.tm_mon],
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    os << "date: " << date << "<br>" << std::endl;
    os << "<h2>All Values</h2>" << std::endl;
    os << "<table border=\"1\">" << std::endl;
    os << "<tr>" << std::endl;
    os << "<th>elapsed time</th>" << std::endl;
    os << "<th>reported percent</th>" << std::endl;
    os << "</tr>" << std::endl;
    for (const auto& [us, p] : records_) {
        os << "<tr>" << std::endl;
        os << "<td>" << us / 1000 << "</td>" << std::endl;
        os << "<td>" << p << "</td>" << std::endl;
        os << "</tr>" << std::endl;
    }
    os << "</table> " << std::endl;
    os << "</body> " << std::endl;
    os << "</html> " << std::endl;
    return os;
}

ConsoleProgressMonitor::ConsoleProgressMonitor(ProgressMonitor* parent) : parent_(parent)
{
    std::cout << "0%                  50%                100%" << std::endl;
    std::cout << "|--------------------|--------------------|" << std::endl;
}

void ConsoleProgressMonitor::report_percent(double p)
{
    const int target = static_cast<int>(static_cast<double>(width_) * std::min(p, 100.0) / 100);
    if (target < printed_)
        return;
    for (int i = printed_; i < target; ++i)
        std::cout << '*' << std::flush;
    if (target == width_)
        std::cout << std::endl;
    printed_ = target;
}

void DelayExceptionProgressMonitor::report_percent(double p)
{
    if (!parent_)
        return;
    try {
        parent_->report_percent(p);
    } catch (const std::exception& e) { // a stop of the parent too
        message_ = e.what();
        if (!inside_)
            throw;
        pending_ = true;
    } catch (...) {
        if (!inside_)
            throw;
        pending_ = true;
    }
}

void DelayExceptionProgressMonitor::end_exception_unsafe_block()
{
    inside_ = false;
    if (!pending_)
        return;
    pending_ = false;
    if (!message_.empty())
        throw common::KitError(message_);
    throw common::KitError("DelayExceptionProgressMonitor delayed an exception and threw this exception later instead");
}

} // namespace common
