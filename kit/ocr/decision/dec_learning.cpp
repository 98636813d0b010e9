// The host's side of interactive learning: queries of the shown word and the answers that
// change its blobs. The coordinate records handed back are per thread, so that engines shown
// to hosts on several threads at once do not overwrite each other's answers.
#include "dec_learning.h"

#include "vek_stages.h"

#include <algorithm>
#include <cstring>

namespace {

thread_local stt_decrect word_rect, char_rect;
thread_local uint16_t solution[BLOB_ALTERNATIVE_UNITS + 1];

stt_decdisplay* shown(void* display)
{
    auto* d = static_cast<stt_decdisplay*>(display);
    return d && d->words && d->blobs && d->words->live(d->word_index) ? d : nullptr;
}

// Blob n of the shown word, -1 when there is none.
int blob_at(const stt_decdisplay& d, int n)
{
    if (n < 0)
        return -1;
    const WordList& words = *d.words;
    const BlobList& blobs = *d.blobs;
    int b = words[d.word_index].leftmost_blob, guard = blobs.slots();
    for (int k = 0; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word, ++k)
        if (k == n)
            return b;
    return -1;
}

int16_t s16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// A blob reads only `text` from now on, cut to what a taught reading may hold.
void write_text(sblob& b, const uint16_t* text)
{
    std::fill(std::begin(b.alternatives), std::end(b.alternatives), uint16_t(0));
    for (int i = 0; text && i < DEC_MAX_TAUGHT_TEXT && text[i] != 0; ++i)
        b.alternatives[i] = text[i];
    b.nb_alternatives = 1;
}

int call(void* context, vek_dec_display_t callback, stt_decdisplay* display, int code, void* data)
{
    if (!callback)
        return -1;
    return callback(context, display, code, data) < 0 ? -1 : 0;
}

} // namespace

int vek_fyx_lrn_get_suspect_index(void* display)
{
    const stt_decdisplay* d = static_cast<stt_decdisplay*>(display);
    return d ? d->suspect : -1;
}

int vek_fyx_lrn_get_n_index(void* display)
{
    const stt_decdisplay* d = shown(display);
    if (!d)
        return -1;
    int n = 0;
    while (blob_at(*d, n) >= 0)
        ++n;
    return n;
}

void* vek_fyx_lrn_get_win_coords(void* display)
{
    const stt_decdisplay* d = shown(display);
    if (!d)
        return nullptr;
    const vek_rect& r = (*d->words)[d->word_index].rect;
    word_rect = stt_decrect{0, 0, s16(r.y1 - r.y0), s16(r.x1 - r.x0)};
    return &word_rect;
}

void* vek_fyx_lrn_get_coords(void* display, int n)
{
    const stt_decdisplay* d = shown(display);
    const int b = d ? blob_at(*d, n) : -1;
    if (b < 0)
        return nullptr;
    const vek_rect& w = (*d->words)[d->word_index].rect;
    const vek_rect& r = (*d->blobs)[b].rect;
    char_rect = stt_decrect{s16(r.y0 - w.y0), s16(r.x0 - w.x0), s16(r.y1 - w.y0), s16(r.x1 - w.x0)};
    return &char_rect;
}

const uint16_t* vek_fyx_lrn_get_solution(void* display, int n)
{
    const stt_decdisplay* d = shown(display);
    const int b = d ? blob_at(*d, n) : -1;
    if (b < 0)
        return nullptr;
    const sblob& B = (*d->blobs)[b];
    std::copy(std::begin(B.alternatives), std::end(B.alternatives), solution);
    solution[BLOB_ALTERNATIVE_UNITS] = 0; // a blob's first text always ends
    return solution;
}

int vek_fyx_lrn_set_solution(void* display, int n, const uint16_t* text, int value, int answer)
{
    auto* d = static_cast<stt_decdisplay*>(display);
    if (!d)
        return -1;
    if (answer < DEC_ANSWER_DELETE || answer > DEC_ANSWER_STOP)
        return -1;
    d->value = value;
    d->answer = answer;
    const int b = shown(display) ? blob_at(*d, n) : -1;
    if (b < 0)
        return -1;
    sblob& B = (*d->blobs)[b];
    switch (answer) {
    case DEC_ANSWER_DELETE:
        B.status = DEC_STATE_DELETED;
        break;
    case DEC_ANSWER_TYPED:
        B.status = DEC_STATE_TYPED;
        write_text(B, text);
        break;
    case DEC_ANSWER_TEACH:
        B.status = DEC_STATE_TAUGHT;
        write_text(B, text);
        break;
    default:
        break;
    }
    return 0;
}

void* vek_fyx_lrn_get_bitmap_and_dim(void* display, uint16_t* width, uint16_t* height, int n)
{
    const stt_decdisplay* d = shown(display);
    const int b = d ? blob_at(*d, n) : -1;
    const auto bitmap = vek_stages().alprobmp;
    if (b < 0 || !d->al || !bitmap || (*d->blobs)[b].shape < 0)
        return nullptr;
    uint16_t h = 0, w = 0;
    int status = 0;
    const uint32_t* bits = bitmap(d->al, (*d->blobs)[b].shape, &h, &w, &status);
    if (!bits || status < 0)
        return nullptr;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return const_cast<uint32_t*>(bits);
}

int vek_fyx_lrn_is_undo_possible(void* display)
{
    const stt_decdisplay* d = static_cast<stt_decdisplay*>(display);
    return d ? d->undo : 0;
}

int vek_fyx_lrn_get_char(void* display, int n)
{
    const stt_decdisplay* d = shown(display);
    return d ? blob_at(*d, n) : -1;
}

int vek_dec_display_learning_init(void* c, vek_dec_display_t f) { return call(c, f, nullptr, DEC_DISPLAY_START, nullptr); }
int vek_dec_display_learning_quit(void* c, vek_dec_display_t f) { return call(c, f, nullptr, DEC_DISPLAY_END, nullptr); }
int vek_dec_display_learning_clearwbm(void* c, vek_dec_display_t f)
{
    return call(c, f, nullptr, DEC_DISPLAY_CLEAR_WORD, nullptr);
}
int vek_dec_display_learning_printwbm(void* c, vek_dec_display_t f, stt_decdisplay* d)
{
    return call(c, f, d, DEC_DISPLAY_SHOW_WORD, nullptr);
}
int vek_dec_display_learning_selrejbm(void* c, vek_dec_display_t f, stt_decdisplay* d)
{
    return call(c, f, d, DEC_DISPLAY_SELECT, nullptr);
}

int vek_dec_display_learning_getsolbm(void* c, vek_dec_display_t f, stt_decdisplay* d, int* answer)
{
    if (!d)
        return -1;
    // A host that returns without answering must not replay the answer it gave before.
    d->answer = 0;
    if (call(c, f, d, DEC_DISPLAY_GET_ANSWER, nullptr) < 0)
        return -1;
    if (answer)
        *answer = d->answer;
    return 0;
}

int vek_dec_display_learning_asciiclr(void* c, vek_dec_display_t f, int from, int to)
{
    int16_t span[2] = {s16(from), s16(to)};
    return call(c, f, nullptr, DEC_DISPLAY_CLEAR_TEXT, span);
}

int vek_dec_display_learning_asciigetpos(void* c, vek_dec_display_t f, int* column, int* row)
{
    int16_t position[2] = {0, 0};
    if (call(c, f, nullptr, DEC_DISPLAY_GET_CURSOR, position) < 0)
        return -1;
    if (column)
        *column = position[0];
    if (row)
        *row = position[1];
    return 0;
}

int vek_dec_display_learning_asciimove(void* c, vek_dec_display_t f, int before, int after)
{
    int16_t columns[2] = {s16(before), s16(after)};
    return call(c, f, nullptr, DEC_DISPLAY_MOVE, columns);
}

int vek_dec_display_learning_asciiprint(void* c, vek_dec_display_t f, const uint16_t* text)
{
    struct {
        const uint16_t* text;
    } record{text};
    return call(c, f, nullptr, DEC_DISPLAY_PRINT, &record);
}

int vek_dec_display_learning_asciieol(void* c, vek_dec_display_t f)
{
    return call(c, f, nullptr, DEC_DISPLAY_END_OF_LINE, nullptr);
}
