#include "dec_page.h"

#include "dec_bold.h"
#include "dec_break.h"
#include "dec_decide.h"
#include "dec_inter.h"
#include "dec_merge.h"
#include "dec_post.h"
#include "dec_selflearn.h"

namespace {

constexpr int DECISION_PHASE = 4;

} // namespace

std::u16string vek_dec_blob_text(const sblob& b)
{
    std::u16string t;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i] != 0; ++i)
        t += char16_t(b.alternatives[i]);
    return t;
}

std::vector<int> vek_dec_line_words(const LineList& lines, int l, const WordList& words)
{
    std::vector<int> out;
    int guard = words.slots();
    for (int w = lines.live(l) ? lines[l].leftmost_word() : -1; words.live(w) && guard-- > 0; w = words[w].right_in_line)
        out.push_back(w);
    return out;
}

std::vector<int> vek_dec_word_blob_list(const WordList& words, int w, const BlobList& blobs)
{
    std::vector<int> out;
    int guard = blobs.slots();
    for (int b = words.live(w) ? words[w].leftmost_blob : -1; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        out.push_back(b);
    return out;
}

std::vector<int> vek_dec_page_lines(const ZoneList& zones, const CellList& cells, const LineList& lines)
{
    std::vector<int> out;
    const auto add = [&](int first) {
        int guard = lines.slots();
        for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
            out.push_back(l);
    };
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        if (zones[z].type == ZONE_TEXT) {
            add(zones[z].first_child);
        } else if (zones[z].type == ZONE_TABLE) {
            int cellGuard = cells.slots();
            for (int c = zones[z].first_child; cells.live(c) && cellGuard-- > 0; c = cells[c].right_in_zone)
                add(cells[c].first_line);
        }
    }
    return out;
}

int vek_dec_text(stt_param* param, int control, void* verifyContext,
                 int (*verify)(void*, stt_decdisplay*, int, void*), ZoneList* zones, CellList* cells, LineList* lines,
                 WordList* words, BlobList* blobs)
{
    if (!param || !zones || !cells || !lines || !words || !blobs)
        return -1;
    const stt_lexenv* env = param->context ? static_cast<const stt_lexenv*>(param->context->lexicon_set) : nullptr;
    const int flags = param->tuning;
    stt_al* shapes = param->context ? param->context->shapes : nullptr;
    const uint8_t* charset = param->context ? param->context->allowed : nullptr;
    stt_nn* classifier = param->context ? param->context->classifier : nullptr;
    if (dec_path_budget(flags) == 0 || dec_alternative_margin(flags) == 0)
        return -1;
    stt_advance* progress = param->progress;
    const std::vector<int> all = vek_dec_page_lines(*zones, *cells, *lines);
    if (progress) {
        progress->phase = DECISION_PHASE;
        progress->current = 0;
        progress->total = int(all.size());
        if (vek_advance(progress) < 0)
            return 1;
    }
    DecWeights weights;
    weights.margin = dec_alternative_margin(flags);
    // Two iterations: between them the shape library learns which readings of its prototypes
    // the first one chose, and the second takes the blobs of confirmed prototypes as sure.
    // Without a library nothing is learned: a second iteration would repeat the first.
    const int iterations = shapes ? 2 : 1;
    // The letter heights, baseline and skew of every line, measured in the second iteration.
    DecPageHeights heights(size_t(lines->slots()));
    for (int iteration = 0; iteration < iterations; ++iteration) {
        if (iteration == 1 && shapes)
            vek_dec_selflearning(nullptr, charset, *lines, all.data(), int(all.size()), *words, *blobs, shapes);
        for (int l : all) {
            weights.small_height = vek_dec_line_small_height(*lines, l, *words, *blobs);
            if (iteration == 1) {
                int skew = 0;
                if (const int z = (*lines)[l].parent; !(*lines)[l].in_cell && zones->live(z))
                    skew = (*zones)[z].skew;
                heights[size_t(l)] = vek_dec_line_parameters(nullptr, *lines, l, *words, *blobs, charset, skew);
            }
            // The second iteration may read spaces the segmentation missed inside a word.
            DecSpaces spaces;
            spaces.sure_gap = (*lines)[l].break_value;
            spaces.scale = vek_dec_refine_break(*lines, l, *words, *blobs);
            const DecSpaces* inside = iteration == 1 ? &spaces : nullptr;
            int guard = words->slots();
            for (int w = (*lines)[l].leftmost_word(); words->live(w) && guard-- > 0; w = (*words)[w].right_in_line)
                if (vek_dec_word_blobs(nullptr, shapes, classifier, env, charset, *words, w, *blobs, weights, flags,
                                       inside) < 0)
                    return -1;
            if (progress && iteration == iterations - 1) {
                ++progress->current;
                if (vek_advance(progress) < 0)
                    return 1;
            }
        }
    }
    if ((flags & DEC_FLAG_SPACES) && vek_dec_break_word(nullptr, *words, *blobs, *lines, *cells, *zones) < 0)
        return -1;
    // The page-wide passes, in the order each relies on the one before.
    vek_dec_single_blob(nullptr, *words, *blobs, *lines, *cells, *zones, shapes, charset);
    vek_dec_convert_quotation(charset, nullptr, env, *lines, *words, *blobs, *cells, *zones);
    vek_dec_post_sscript(charset, nullptr, *words, *blobs, *cells, *lines, *zones);
    if ((flags & DEC_FLAG_SPACES) &&
        vek_dec_merge_word(env, DEC_MERGE_GROUP, *words, *blobs, *lines, *cells, *zones, flags) < 0)
        return -1;
    if (vek_dec_langid(nullptr, env, *cells, *zones, *lines, *words, *blobs) < 0)
        return -1;
    if (flags & DEC_FLAG_BOLD) {
        vek_dec_bold(*zones, *cells, *lines, *words, *blobs);
        vek_dec_bold_new(*zones, *cells, *lines, *words, *blobs, nullptr, &heights);
    }
    vek_dec_fixed_pitch(*lines, *words, *blobs, *cells, *zones);
    vek_dec_italic_normal(nullptr, shapes, *words, *blobs, *lines, *cells, *zones);
    if (control == 1 && verify)
        return vek_dec_inter(nullptr, charset, shapes, verifyContext, verify, *zones, *cells, *lines, *words, *blobs);
    return 0;
}
