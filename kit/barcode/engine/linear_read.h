// Reading the bars of one line: the stretches between quiet zones that may hold a symbol, and
// their decoding by every slot of a decoder handle, forwards and mirrored, with the slots'
// results arbitrated.
#pragma once

#include "scan.h"

#include <string>
#include <vector>

namespace qbc {

// Bars first..last of a line (indices into its bar list).
struct Candidate {
    int first, last;
};

// The stretches of `bars` between quiet zones with at least `min_bars` bars, and each of them
// without its first or last bar. `marks` is scratch kept by the caller from line to line.
void candidates_of(const std::vector<find_ha_bar>& bars, int min_bars, std::vector<Candidate>& out,
                   std::vector<uint8_t>& marks);

// The line a candidate was read on: the angle (degrees, counter-clockwise) it faces when read
// forwards, whether it runs nearer the vertical axis, whether it is off both axes, and the
// light stretches before and after the candidate (1/16 pixel; negative: not measured).
struct ReadFrame {
    int base = 0;
    bool vertical = false;
    bool slanted = false;
    int quiet_before = -1, quiet_after = -1;
};

struct Decoded {
    int slot = -1;
    std::string text;
    int orientation = 0;
    find_ha_type_slot state;
};

// Slots a decoding tries (null: all).
using SlotFilter = bool (*)(const find_ha_type_slot&);

// Decodes one candidate with every slot (forwards `fwd`, mirrored `rev`, n bars each); the
// arbitrated winner's slot, -1 for none, -16 for conflicting slots, -17 for an orientation a
// slot excludes. buf0 and buf1 hold kDecoderTextSize + 1 bytes each.
int decode_candidate(find_ha_barcode_handle* handle, const find_ha_bar* fwd, const find_ha_bar* rev, int n,
                     const ReadFrame& frame, Decoded& best, char* buf0, char* buf1, SlotFilter only = nullptr);
// The same on a row (frame 0) or a column read downwards (frame 270).
int decode_candidate(find_ha_barcode_handle* handle, const find_ha_bar* fwd, const find_ha_bar* rev, int n,
                     bool vertical, Decoded& best, char* buf0, char* buf1);

// The slot's symbology carries a check strong enough for one line's reading to stand alone.
bool strong_check(const find_ha_type_slot& s);

} // namespace qbc
