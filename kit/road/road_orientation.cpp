#include "road_orientation.h"

#include "road_errors.h"

namespace road {

namespace {

// The engine's classic alphabet codes run from 0 (unknown) to 9 (Arabic).
constexpr int kMostAlphabetCode = 9, kQuarterTurns = 4;

} // namespace

OrientationSession::OrientationSession(const OrientationEntries& e, const std::string& model) : entries_(e)
{
    library_ = e.open_library();
    if (!library_)
        throw RoadError(Fault::Recognition, "the engine's recurrent-network library cannot start" + said());
    engine_ = e.load_engine(library_, model.c_str());
    if (!engine_) {
        const std::string why = "the script-and-orientation model " + model + " cannot be used" + said();
        release();
        throw RoadError(Fault::Resources, why);
    }
}

OrientationSession::~OrientationSession() { release(); }

void OrientationSession::release()
{
    if (engine_)
        entries_.destroy_engine(engine_);
    if (library_)
        entries_.close_library(library_);
    engine_ = nullptr, library_ = nullptr;
}

std::string OrientationSession::said() const
{
    return entries_.last_message ? entries_.last_message() : std::string();
}

FoundOrientation OrientationSession::find(const std::vector<uint8_t>& bits, int width, int height,
                                          int bytes_per_row) const
{
    const OrientationEntries& e = entries_;
    // An environment of its own for each question, released on every path.
    struct Environment {
        const OrientationEntries& e;
        stt_infos* env = nullptr;
        ~Environment()
        {
            if (env)
                e.destroy_environment(env);
        }
    } s{e};
    s.env = e.create_environment();
    if (!s.env ||
        e.set_image(s.env, const_cast<uint8_t*>(bits.data()), uint64_t(width), uint64_t(height), uint64_t(bytes_per_row)) != 0 ||
        e.attach(s.env, engine_) != 0)
        throw RoadError(Fault::Recognition, "the page cannot be handed to the engine" + said());
    OrientationRecord best;
    if (e.recognize(s.env, &best, 1) != 0)
        throw RoadError(Fault::Recognition, "the script-and-orientation step failed" + said());
    return {best.alphabet >= 0 && best.alphabet <= kMostAlphabetCode ? best.alphabet : 0,
            best.orientation >= 0 && best.orientation < kQuarterTurns ? best.orientation : 0, best.first_confidence};
}

FoundOrientation find_orientation(const OrientationEntries& e, const std::string& model, const std::vector<uint8_t>& bits,
                                  int width, int height, int bytes_per_row)
{
    return OrientationSession(e, model).find(bits, width, height, bytes_per_row);
}

} // namespace road
