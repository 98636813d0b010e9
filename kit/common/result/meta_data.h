// What one recognition run cost: the duration of each named phase (one time vector per read)
// and the memory peak of each numbered phase, with comparisons against a reference run and a
// store of reference runs keyed by engine and machine.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace common {

struct TimeResult {
    boost::posix_time::time_duration duration; // microsecond resolution
    std::string name;

    TimeResult() = default;
    TimeResult(boost::posix_time::time_duration d, std::string phase) : duration(d), name(std::move(phase)) {}

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        long microseconds = static_cast<long>(duration.total_microseconds());
        ar.serialize("duration", microseconds).serialize("name", name);
        if constexpr (Archive::is_reader)
            duration = boost::posix_time::microseconds(microseconds);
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

// Times one phase of a run: opens a time vector when the metadata has none, and appends the
// phase's elapsed time to the last one when it ends.
class ProfileTimer {
public:
    ProfileTimer(std::string phase, ocr::MetaData& metadata);
    ~ProfileTimer();
    ProfileTimer(const ProfileTimer&) = delete;
    ProfileTimer& operator=(const ProfileTimer&) = delete;

private:
    std::string phase_;
    ocr::MetaData& metadata_;
    boost::posix_time::ptime start_;
};

} // namespace common
