#include "result/meta_data.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <climits>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <iostream>
#include <utility>

namespace ocr {

void MetaData::push_and_annotated(const MetaData& other, const std::string& annotation)
{
    if (other.timeResults_.empty())
        return;
    // Copy first: the other may be this very object.
    std::vector<common::TimeResult> entries;
    for (const TimeVector& vector : other.timeResults_)
        for (const common::TimeResult& entry : vector)
            entries.emplace_back(entry.duration, entry.name + "_" + annotation);
    if (timeResults_.empty())
        timeResults_.emplace_back();
    TimeVector& last = timeResults_.back();
    last.insert(last.end(), entries.begin(), entries.end());
}

void MetaData::add_memory_counting_per_phase(const std::map<int, int>& peaks)
{
    // A map is already ordered by phase.
    MemoryVector vector;
    vector.reserve(peaks.size());
    for (const auto& [phase, peak] : peaks)
        vector.push_back(peak);
    memoryPeakPerPhase_.push_back(std::move(vector));
}

void MetaData::add_time_per_phase(std::map<int, common::TimeResult> times)
{
    TimeVector vector;
    vector.reserve(times.size());
    for (auto& [phase, time] : times)
        vector.push_back(std::move(time));
    timeResults_.push_back(std::move(vector));
}

void MetaData::add_time_to(size_t index, const common::TimeResult& time)
{
    if (timeResults_.empty())
        timeResults_.emplace_back();
    timeResults_[std::min(index, timeResults_.size() - 1)].push_back(time);
}

void MetaData::add_time(const common::TimeResult& time)
{
    if (timeResults_.empty())
        timeResults_.emplace_back();
    timeResults_.back().push_back(time);
}

bool MetaData::is_memory_peak_set() const
{
    for (const MemoryVector& vector : memoryPeakPerPhase_)
        for (int peak : vector)
            if (peak > 0)
                return true;
    return false;
}

bool MetaData::is_memory_peaks_greater_than(const MetaData& other, double margin, bool verbose) const
{
    const double multFactor = margin + 1.0;
    if (memoryPeakPerPhase_.size() != other.memoryPeakPerPhase_.size()) {
        if (verbose)
            std::cout << "memoryPeakPerPhase_.size() != other.memoryPeakPerPhase_.size()" << std::endl;
        return false;
    }
    for (size_t i = 0; i < memoryPeakPerPhase_.size(); ++i) {
        const MemoryVector& currentPeaks = memoryPeakPerPhase_[i];
        const MemoryVector& otherPeaks = other.memoryPeakPerPhase_[i];
        if (currentPeaks.size() != otherPeaks.size()) {
            if (verbose)
                std::cout << "currentPeaks.size() != otherPeaks.size()" << std::endl;
            return false;
        }
        for (size_t k = 0; k < currentPeaks.size(); ++k) {
            if (static_cast<double>(currentPeaks[k]) > otherPeaks[k] * multFactor) {
                if (verbose) {
                    std::cout << "currentPeaks[i] > otherPeaks[i] * multFactor" << std::endl;
                    std::cout << "currentPeaks[i] = " << currentPeaks[k] << ", otherPeaks[i] = " << otherPeaks[k]
                              << " i = " << k << std::endl;
                }
                return false;
            }
        }
    }
    return true;
}

namespace {
// Whole milliseconds per entry, truncated toward zero, summed as doubles.
double total_milliseconds(const MetaData::TimeVector& times)
{
    double total = 0;
    for (const common::TimeResult& t : times)
        total += static_cast<double>(t.duration.total_microseconds() / 1000);
    return total;
}
} // namespace

bool MetaData::is_processing_time_greater_than(const MetaData& other, double margin, bool verbose) const
{
    const double multFactor = margin + 1.0;
    if (timeResults_.size() != other.timeResults_.size()) {
        if (verbose)
            std::cout << "timeResults_.size() != other.timeResults_.size()" << std::endl;
        return false;
    }
    for (size_t i = 0; i < timeResults_.size(); ++i) {
        const TimeVector& currentTimes = timeResults_[i];
        const TimeVector& otherTimes = other.timeResults_[i];
        if (currentTimes.size() != otherTimes.size()) {
            if (verbose)
                std::cout << "currentTimes.size() != otherTimes.size()" << std::endl;
            return false;
        }
        const double totalCurrentTime = total_milliseconds(currentTimes);
        const double totalOtherTime = total_milliseconds(otherTimes);
        if (totalCurrentTime > totalOtherTime * multFactor) {
            if (verbose) {
                std::cout << "totalCurrentTime > totalOtherTime * multFactor" << std::endl;
                std::cout << "totalCurrentTime = " << totalCurrentTime << ", totalOtherTime = " << totalOtherTime
                          << std::endl;
            }
            return false;
        }
    }
    return true;
}

size_t MetaDataUniqueIdentifierHash::operator()(const MetaDataUniqueIdentifier& id) const noexcept
{
    const auto a = static_cast<uint32_t>(std::hash<std::string>()(id.engine_name));
    const auto b = static_cast<uint32_t>(std::hash<std::string>()(id.machine_name));
    const uint32_t mixed = (a + b) * 65599u;
    return static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(mixed)));
}

void MetaDataReference::add(const MetaDataReference& other)
{
    if (&other == this)
        return;
    for (const auto& [key, metadata] : other.references_)
        references_[key] = metadata;
}

void MetaDataReference::push_or_modify_metadata(const std::string& engine_name, const std::string& machine_name,
                                                boost::shared_ptr<MetaData> metadata)
{
    const MetaDataUniqueIdentifier key{engine_name, machine_name};
    auto it = references_.find(key);
    if (it == references_.end()) {
        references_.emplace(key, std::move(metadata));
    } else if (metadata && metadata->is_memory_peak_set()) {
        it->second = std::move(metadata);
    } else if (metadata && it->second && it->second.get() != metadata.get()) {
        it->second->timeResults_ = metadata->timeResults_;
    } else if (!it->second) {
        it->second = std::move(metadata);
    }
}

boost::shared_ptr<MetaData> MetaDataReference::get_metadata_from_engine_and_machine_name(
    const std::string& engine_name, const std::string& machine_name) const
{
    auto it = references_.find(MetaDataUniqueIdentifier{engine_name, machine_name});
    return it == references_.end() ? boost::shared_ptr<MetaData>() : it->second;
}

} // namespace ocr

namespace common {

ProfileTimer::ProfileTimer(std::string phase, std::vector<TimeResult>& target)
    : Timer(std::move(phase), false, std::cout), target_(&target)
{
    start();
}

ProfileTimer::ProfileTimer(std::string phase, ocr::MetaData& metadata)
    : Timer(std::move(phase), false, std::cout), metadata_(&metadata)
{
    if (metadata.time_results().empty())
        metadata.push_empty_time_vect();
    vector_index_ = metadata.time_results().size() - 1;
    start();
}

ProfileTimer::~ProfileTimer()
{
    if (running())
        stop();
    try {
        TimeResult record(total(), name());
        if (target_)
            target_->push_back(std::move(record));
        else
            metadata_->add_time_to(vector_index_, record);
    } catch (...) {
        // A destructor must not throw; only memory can fail here and the record is then lost.
    }
}

} // namespace common

namespace common {

TimeDuration::Parts TimeDuration::parts() const
{
    // Integer division truncates toward zero, so every part keeps the sign of the duration.
    const int64_t t = us_;
    const int64_t hours = t / US_PER_HOUR;
    return {hours, t / US_PER_MINUTE - 60 * hours, t / US_PER_SECOND - 60 * (t / US_PER_MINUTE),
            t - US_PER_SECOND * (t / US_PER_SECOND)};
}

TimeDuration TimeDuration::from_parts(const Parts& p)
{
    const int64_t in[4] = {p.hours, p.minutes, p.seconds, p.fractional_seconds};
    const int64_t scale[4] = {US_PER_HOUR, US_PER_MINUTE, US_PER_SECOND, 1};
    bool negative = false;
    int64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        if (in[i] == INT64_MIN)
            throw KitError("time duration part out of range");
        negative = negative || in[i] < 0;
        int64_t term = 0;
        if (__builtin_mul_overflow(in[i] < 0 ? -in[i] : in[i], scale[i], &term)
            || __builtin_add_overflow(sum, term, &sum))
            throw KitError("time duration of more than 2^63 microseconds");
    }
    return TimeDuration(negative ? -sum : sum);
}

void TimeDuration::narrow_parts(const Parts& p, int32_t (&out)[4])
{
    const int64_t in[4] = {p.hours, p.minutes, p.seconds, p.fractional_seconds};
    for (int i = 0; i < 4; ++i) {
        if (in[i] < INT32_MIN || in[i] > INT32_MAX)
            throw KitError("time duration part " + std::to_string(in[i])
                           + " does not fit the 32-bit parts of a binary document");
        out[i] = static_cast<int32_t>(in[i]);
    }
}

} // namespace common
