// What every segmentation source shares: the failure reports of the layout owner, lengths given
// at 300 dots per inch brought to the working resolution, and bounded walks along the page
// lists' index chains (a malformed chain ends the walk, never loops).
#pragma once

#include "vek_logger.h"
#include "vek_page_records.h"
#include "vek_run_records.h"
#include "vek_stages.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sg {

constexpr int OWNER = vek::OWNER_LAYOUT;
constexpr int OWNER_LANGUAGE = 0x1AA5;
constexpr int SEVERITY = vek::SEV_ERROR;
constexpr int CODE_NO_ELEMENT = 34;  // a list element could not be added
constexpr int CODE_NO_BUFFER = 145;  // a work buffer could not be had
constexpr const char* NO_MEMORY = "Cannot allocate memory.";
constexpr int TEXT_TYPE_HANDPRINT_A = 8, TEXT_TYPE_HANDPRINT_B = 9;

// errorpath with the layout owner; always -1 for the caller to return.
inline int fail(const VekError* e, int code)
{
    errorpath(e, OWNER, SEVERITY, code);
    return -1;
}
inline int no_memory(const VekError* e, int code = CODE_NO_BUFFER)
{
    if (e)
        e->logging(OWNER, SEVERITY, code, NO_MEMORY);
    return -1;
}
inline VekError* mut(const VekError* e) { return const_cast<VekError*>(e); }

inline const stt_segmset& settings(const stt_param* p)
{
    static const stt_segmset none;
    return p && p->settings ? *p->settings : none;
}
inline int resolution(const stt_param* p) { return settings(p).resolution ? settings(p).resolution : 300; }
// A length given at 300 dots per inch at resolution r, rounded up.
inline int at_dpi(int k, int r) { return (k * r + 299) / 300; }
inline bool handprint(int text_type) { return text_type == TEXT_TYPE_HANDPRINT_A || text_type == TEXT_TYPE_HANDPRINT_B; }
inline int16_t s16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The members of a chain that starts at `first` and follows `next`, each at most once and at
// most as many as the list has slots.
template <class L, class F> std::vector<int> chain(const L& list, int first, F next)
{
    std::vector<int> out;
    int guard = list.slots();
    for (int i = first; list.live(i) && guard-- > 0; i = next(list[i]))
        out.push_back(i);
    return out;
}
inline std::vector<int> zone_lines(const LineList& lines, int first)
{
    return chain(lines, first, [](const line& l) { return l.next_in_parent; });
}
inline std::vector<int> line_words(const WordList& words, int first)
{
    return chain(words, first, [](const word& w) { return w.right_in_line; });
}
inline std::vector<int> word_blobs(const BlobList& blobs, int first)
{
    return chain(blobs, first, [](const sblob& b) { return b.right_in_word; });
}
// The lines of a text zone, or of a table zone's cells in cell order (cells without lines left out).
inline std::vector<int> lines_of_zone(const stt_zone& z, const CellList* cells, const LineList& lines)
{
    if (z.type == ZONE_TEXT)
        return zone_lines(lines, z.first_child);
    std::vector<int> out;
    if (z.type != ZONE_TABLE || !cells)
        return out;
    for (int c : chain(*cells, z.first_child, [](const cell& k) { return k.right_in_zone; }))
        for (int l : zone_lines(lines, (*cells)[c].first_line))
            out.push_back(l);
    return out;
}
// Members of a list in list order.
template <class L> std::vector<int> members(const L& list)
{
    std::vector<int> out;
    int guard = list.slots();
    for (int i = list.first; list.live(i) && guard-- > 0; i = list.next(i))
        out.push_back(i);
    return out;
}
// Length of a zero-terminated UTF-16 text of at most `room` units.
inline int text_length(const uint16_t* t, int room = BLOB_ALTERNATIVE_UNITS)
{
    int n = 0;
    while (n < room && t[n])
        ++n;
    return n;
}

} // namespace sg
