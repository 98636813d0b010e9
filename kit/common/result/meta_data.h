// What one recognition run cost: the duration of each named phase (one time vector per read)
// and the memory peak of each numbered phase, with comparisons against a reference run and a
// store of reference runs keyed by engine and machine.
#pragma once

#include "base/timer.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace common {

// An elapsed time in microseconds, stored as hours, minutes, seconds and microseconds, each
// truncated toward zero so that all four carry the sign of the duration: 64-bit parts in XML,
// 32-bit parts in binary. Parts that do not fit, or that join to more than 64 bits, are refused.
class TimeDuration {
public:
    static constexpr int64_t US_PER_SECOND = 1000000;
    static constexpr int64_t US_PER_MINUTE = 60 * US_PER_SECOND;
    static constexpr int64_t US_PER_HOUR = 60 * US_PER_MINUTE;

    TimeDuration() = default;
    explicit TimeDuration(int64_t microseconds) : us_(microseconds) {}
    TimeDuration(const boost::posix_time::time_duration& d) : us_(d.total_microseconds()) {} // NOLINT: a clock's difference is a duration
    explicit operator boost::posix_time::time_duration() const { return boost::posix_time::microseconds(us_); }

    int64_t total_microseconds() const { return us_; }
    friend bool operator==(const TimeDuration& a, const TimeDuration& b) { return a.us_ == b.us_; }
    friend bool operator!=(const TimeDuration& a, const TimeDuration& b) { return a.us_ != b.us_; }

    struct Parts {
        int64_t hours, minutes, seconds, fractional_seconds;
    };
    Parts parts() const;
    // Throws common::KitError when the parts join to more than a signed 64-bit count.
    static TimeDuration from_parts(const Parts& p);

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        Parts p = Archive::is_reader ? Parts {} : parts();
        if constexpr (Archive::is_binary) {
            int32_t narrow[4] = {};
            if constexpr (!Archive::is_reader)
                narrow_parts(p, narrow);
            ar.serialize("hours", narrow[0]).serialize("minutes", narrow[1]);
            ar.serialize("seconds", narrow[2]).serialize("fractional_seconds", narrow[3]);
            p = {narrow[0], narrow[1], narrow[2], narrow[3]};
        } else {
            long wide[4] = {p.hours, p.minutes, p.seconds, p.fractional_seconds};
            ar.serialize("hours", wide[0]).serialize("minutes", wide[1]);
            ar.serialize("seconds", wide[2]).serialize("fractional_seconds", wide[3]);
            p = {wide[0], wide[1], wide[2], wide[3]};
        }
        if constexpr (Archive::is_reader)
            *this = from_parts(p);
    }

private:
    // Throws common::KitError when a part does not fit 32 bits (durations of over 596 523 hours).
    static void narrow_parts(const Parts& p, int32_t (&out)[4]);
    int64_t us_ = 0;
};

struct TimeResult {
    TimeDuration duration;
    std::string name;

    TimeResult() = default;
    TimeResult(TimeDuration d, std::string phase) : duration(d), name(std::move(phase)) {}

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        ar.serialize("duration", duration).serialize("name", name);
    }
};

} // namespace common

namespace ocr {

class MetaData {
public:
    using TimeVector = std::vector<common::TimeResult>;
    using MemoryVector = std::vector<int>;

    virtual ~MetaData() = default;
    virtual std::string name() const { return "MetaData"; }

    void push_empty_time_vect() { timeResults_.emplace_back(); }
    // Appends the other's entries, each renamed "<name>_<annotation>", to the last time vector
    // (opened first when there is none).
    void push_and_annotated(const MetaData& other, const std::string& annotation);
    void add_memory_counting_per_phase(const std::map<int, int>& peaks);
    void add_time_per_phase(std::map<int, common::TimeResult> times);
    // Appends one phase's time to the last time vector, opening one when there is none.
    void add_time(const common::TimeResult& time);
    // Appends to the time vector at `index`; an index past the vectors appends to the last.
    void add_time_to(size_t index, const common::TimeResult& time);

    bool is_memory_peak_set() const;
    // True when no peak (total time) of this run exceeds the other's times (1 + margin); any
    // difference of shape answers false. Verbose explains a false answer on the standard output.
    bool is_memory_peaks_greater_than(const MetaData& other, double margin, bool verbose) const;
    bool is_processing_time_greater_than(const MetaData& other, double margin, bool verbose) const;

    const std::vector<TimeVector>& time_results() const { return timeResults_; }
    const std::vector<MemoryVector>& memory_peaks() const { return memoryPeakPerPhase_; }

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        ar.serialize("TimeResults", timeResults_).serialize("MemoryResults", memoryPeakPerPhase_);
    }

private:
    friend class MetaDataReference;
    std::vector<TimeVector> timeResults_;
    std::vector<MemoryVector> memoryPeakPerPhase_;
};

struct MetaDataUniqueIdentifier {
    std::string engine_name;
    std::string machine_name;

    bool operator==(const MetaDataUniqueIdentifier& o) const
    {
        return engine_name == o.engine_name && machine_name == o.machine_name;
    }
};

struct MetaDataUniqueIdentifierHash {
    size_t operator()(const MetaDataUniqueIdentifier& id) const noexcept;
};

class MetaDataReference {
public:
    void add(const MetaDataReference& other);
    void push_or_modify_metadata(const std::string& engine_name, const std::string& machine_name,
                                 boost::shared_ptr<MetaData> metadata);
    boost::shared_ptr<MetaData> get_metadata_from_engine_and_machine_name(const std::string& engine_name,
                                                                        const std::string& machine_name) const;
    size_t size() const { return references_.size(); }

private:
    std::unordered_map<MetaDataUniqueIdentifier, boost::shared_ptr<MetaData>, MetaDataUniqueIdentifierHash>
        references_;
};

} // namespace ocr

namespace common {

// Times one phase of a run: a Timer (on the standard output, no report) started when it is
// made; when it ends it stops if still running and appends the phase's total to its list: a
// given list, or the time vector that was the metadata's last when the timer was made (one is
// opened when there is none), found again by its place as the metadata's vectors grow.
class ProfileTimer : public Timer {
public:
    ProfileTimer(std::string phase, std::vector<TimeResult>& target);
    ProfileTimer(std::string phase, ocr::MetaData& metadata);
    ~ProfileTimer();
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;

private:
    std::vector<TimeResult>* target_ = nullptr;
    ocr::MetaData* metadata_ = nullptr;
    size_t vector_index_ = 0;
};

} // namespace common
