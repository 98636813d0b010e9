// Steps of a character's reading that the bitonal and the grey strategy take alike, over readers
// the strategy gives: each reader fills a list and answers 0, or a status after its report.
#pragma once

#include "nn_chrset.h"
#include "nn_classify.h"
#include "nn_solutions.h"

// What a character's reading decides before any dictionary: a blob wider than the options allow
// has no reading, and one of at most 2 x 2 pixels is a period where the charset takes one. True
// when the blob is decided (`out` cleared first either way).
inline bool nn_read_before_dictionaries(const uint8_t* charset, const stt_oper* oper, int rows, int cols,
                                        stt_nnblob* out)
{
    constexpr int SPECK_SIDE = 2;
    *out = stt_nnblob{};
    if (oper->max_width > 0 && 2 * cols > 3 * oper->max_width)
        return true;
    if (rows > SPECK_SIDE || cols > SPECK_SIDE)
        return false;
    uint16_t stop[2] = {'.', 0};
    if (nn_charset(charset, stop) == 1) {
        nn_blob_append(out, u".", NN_DOT_WEIGHT);
        out->height[0] = rows;
    }
    return true;
}

// A wide blob: the wide dictionaries, then the blob as equal pieces where they find nothing (its
// answer is the step's) or only a poor reading (the pieces' reading merged in). 0, or -1.
template <class Wide, class Pieces> int nn_read_wide_blob(Wide&& wide, Pieces&& pieces, stt_nnblob* out)
{
    if (wide(out) != 0)
        return -1;
    if (out->nb_sol == 0)
        return pieces(out);
    if (nn_best_weight(*out) < NN_GOOD_ENOUGH)
        return 0;
    stt_nnblob more;
    if (pieces(&more) != 0)
        return -1;
    if (more.nb_sol > 0)
        nn_merge_into(out, more);
    return 0;
}

// A letter with an accent apart read by the accent path first; then the whole character, merged
// into a good reading (or one `again` asks it for), or read alone and, where the accent path was
// not taken, followed by it; the list filtered at the end. 0, or -1.
template <class Whole, class AccentPath, class Again>
int nn_read_accents_and_whole(const uint8_t* charset, const stt_oper* oper, const uint32_t* bitmap, int rows, int cols,
                              Whole&& whole, AccentPath&& accent_path, Again&& again, stt_nnblob* out)
{
    bool tried = !(oper->options & NN_OPTION_ACCENTS);
    if ((oper->options & NN_OPTION_ACCENTS) && cols <= rows && nncutacc(bitmap, rows, cols)) {
        if (accent_path(out) != 0)
            return -1;
        tried = true;
    }
    if (out->nb_sol > 0) {
        if (nn_best_weight(*out) >= NN_GOOD_ENOUGH || again(*out)) {
            stt_nnblob read;
            if (whole(&read) != 0)
                return -1;
            nn_merge_into(out, read);
        }
    } else {
        if (whole(out) != 0)
            return -1;
        if (!tried) {
            if (out->nb_sol == 0) {
                if (accent_path(out) != 0)
                    return -1;
            } else if (nn_best_weight(*out) >= NN_GOOD_ENOUGH) {
                stt_nnblob second;
                if (accent_path(&second) != 0)
                    return -1;
                nn_merge_into(out, second);
            }
        }
    }
    nnfltsol(charset, oper->dotless, out);
    return 0;
}
