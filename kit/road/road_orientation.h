// The one call of the OCR module's script-and-orientation engine: a black and white page handed
// to it through the module's entries, as the caller reaches them (linked, or bound from the
// module it loaded), and its finding read back.
#pragma once

#include "road_turn.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct stt_infos;

namespace road {

// The engine's answer, field for field as the module writes it.
struct OrientationRecord {
    int32_t alphabet = 0;    // the engine's classic alphabet code, 0 for none
    int32_t orientation = 0; // quarter turns counter-clockwise from upright
    double first_confidence = 0, second_confidence = 0;
};

// The module's entries: its recurrent-network library opened and closed, the engine of a model
// loaded and destroyed, an engine environment made, given the page and the engine, asked and
// destroyed. `last_message` tells what the module last said was wrong (": text", or nothing).
struct OrientationEntries {
    std::function<void*()> open_library;
    std::function<void(void* library)> close_library;
    std::function<void*(void* library, const char* model)> load_engine;
    std::function<void(void* engine)> destroy_engine;
    std::function<stt_infos*()> create_environment;
    std::function<void(stt_infos*)> destroy_environment;
    std::function<int(stt_infos*, uint8_t* bits, uint64_t width, uint64_t height, uint64_t bytes_per_row)> set_image;
    std::function<int(stt_infos*, void* engine)> attach;
    std::function<int(stt_infos*, OrientationRecord* records, int count)> recognize;
    std::function<std::string()> last_message;
};

// The engine's finding on a page's 1-bit rows (whole 32-bit words a row, the first pixel in the
// high bit, black 1) with the model document `model`: its script (0 when none it names), how far
// the page lies turned and how sure it is. Throws RoadError when the library or the model cannot
// be used or the page not be asked (Fault::Resources for the model, else Fault::Recognition).
FoundOrientation find_orientation(const OrientationEntries& entries, const std::string& model,
                                  const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row);

} // namespace road
