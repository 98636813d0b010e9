// The algebra of solution lists: merging two ranked lists, deriving a look-alike reading,
// switching two readings of equal weight, removing a reading.
#pragma once

#include "al_records.h"

namespace al {

// A list counts as empty when it has no reading or its first text is empty.
bool empty_list(const stt_alblob& list);
// Merges a and b into out (out may be neither a nor b): of two equal texts the heavier (b's on
// a tie) is dropped, weight 255 in its own list; ranked by weight then order; at most eight
// readings and 64 code units. 0.
int aladdsol(stt_alblob& a, stt_alblob& b, stt_alblob& out);
// Adds `offset` to every weight of s (capped at 255), then merges s into d.
int aladdsol2(int offset, stt_alblob& d, stt_alblob& s);
// Adds t2 as a reading derived from t1, `penalty` heavier.
int vek_al_addamb1(stt_alblob& list, const std::u16string& t1, const std::u16string& t2, int penalty);
// An l weighted like a ] that ranks before it takes the ]'s place (texts of the same length).
int vek_al_switch_sameweight(stt_alblob& list, const std::u16string& t1, const std::u16string& t2);
// Removes the first reading with the text.
int vek_al_remove_sol(stt_alblob& list, const std::u16string& t);
// Appends a reading at the end of the list when it fits (text and planes given, or the planes
// of one box spread over its characters). False when the list or its text area is full.
bool append_reading(stt_alblob& list, const std::u16string& text, int weight, int width, int height);
// The index of the first reading whose text is t, -1 none.
int find_reading(const stt_alblob& list, const std::u16string& t);
// Re-ranks a list (merging it with an empty one).
void rerank(stt_alblob& list);
// The readings of one cell of a fixed-pitch line: one character stands in a cell, so a reading of
// two letters or more that ranks before the best one-character reading goes just behind it.
void one_character_a_cell(stt_alblob& list);

// Two marks of punctuation whose ink runs on without a white gap: never in print, what a cut
// through one stroke (a slash, a long dash) makes of it. Its weight at a junction, and the test
// of a text of marks only.
constexpr int MARKS_TOUCHING = 96;
bool marks_only(const std::u16string& text);

} // namespace al
