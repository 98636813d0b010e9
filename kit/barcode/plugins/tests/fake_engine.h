// A scripted stand-in for the barcode engine's twenty functions that the engine plug-in binds,
// recording what the plug-in asks of it. For the plug-in's own logic; the real engine is
// checked through the same plug-in where it is built.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FakeRead {
    std::u16string text;
    int32_t slot, x0, y0, x1, y1, angle, confidence;
};

struct FakeEngineState {
    const uint8_t* page = nullptr;         // runs on these pixels are whole-page runs
    std::vector<FakeRead> page_reads;      // delivered by a whole-page run
    std::vector<FakeRead> cutout_reads;    // delivered by every run on a cut-out
    int progress_calls_before_each = 1;    // progress reports before each read
    bool fail_context = false;             // dtct_initialize returns null
    bool fail_handle = false;              // find_ha_barcode_handle_new returns null
    // What the plug-in asked for.
    int contexts_alive = 0, handles_alive = 0, runs = 0;
    int handle_slots = -1, global = -1, work_depth = -1;
    std::map<int, int> slot_types, slot_orientation, slot_checksum, slot_direction;
    std::map<unsigned, int> options;
    struct Image {
        const uint8_t* pixels;
        int width, height, line_bytes, resolution;
    };
    std::vector<Image> images;
    std::vector<int> run_status;
};

using fake_engine_state_fn = FakeEngineState* (*)();
