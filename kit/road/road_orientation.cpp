#include "road_orientation.h"

#include "road_errors.h"

namespace road {

namespace {

// The engine's classic alphabet codes run from 0 (unknown) to 9 (Arabic).
constexpr int kMostAlphabetCode = 9, kQuarterTurns = 4;

} // namespace

FoundOrientation find_orientation(const OrientationEntries& e, const std::string& model, const std::vector<uint8_t>& bits,
                                  int width, int height, int bytes_per_row)
{
    // Released in the reverse order on every path.
    struct Session {
        const OrientationEntries& e;
        void* library = nullptr;
        void* engine = nullptr;
        stt_infos* env = nullptr;
        ~Session()
        {
            if (env)
                e.destroy_environment(env);
            if (engine)
                e.destroy_engine(engine);
            if (library)
                e.close_library(library);
        }
    } s{e};
    const auto said = [&] { return e.last_message ? e.last_message() : std::string(); };
    s.library = e.open_library();
    if (!s.library)
        throw RoadError(Fault::Recognition, "the engine's recurrent-network library cannot start" + said());
    s.engine = e.load_engine(s.library, model.c_str());
    if (!s.engine)
        throw RoadError(Fault::Resources, "the script-and-orientation model " + model + " cannot be used" + said());
    s.env = e.create_environment();
    if (!s.env ||
        e.set_image(s.env, const_cast<uint8_t*>(bits.data()), uint64_t(width), uint64_t(height), uint64_t(bytes_per_row)) != 0 ||
        e.attach(s.env, s.engine) != 0)
        throw RoadError(Fault::Recognition, "the page cannot be handed to the engine" + said());
    OrientationRecord best;
    if (e.recognize(s.env, &best, 1) != 0)
        throw RoadError(Fault::Recognition, "the script-and-orientation step failed" + said());
    return {best.alphabet >= 0 && best.alphabet <= kMostAlphabetCode ? best.alphabet : 0,
            best.orientation >= 0 && best.orientation < kQuarterTurns ? best.orientation : 0, best.first_confidence};
}

} // namespace road
