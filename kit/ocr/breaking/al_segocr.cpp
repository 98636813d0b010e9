// The line driver: pieces of the line grouped into words, light pieces dropped, each word's
// breaks, graph and chain built, its characters handed out, the word scores summed.
#include "al_segocr.h"

#include "al_line.h"
#include "vek_logger.h"
#include "vek_prototype_library.h"
#include "vek_run_records.h"

#include <algorithm>
#include <iomanip>
#include <new>

namespace al {

namespace {

constexpr int GREY_DARK = 128;
constexpr int DEBUG_WORDS = 0x20;
// The least line slant, in degrees, whose word gaps are measured along it: upright print reads 0
// or 3 degrees.
constexpr int ITALIC_SLANT = 6;
// A line of fewer pieces (a mark and a letter or two: "« y »") shows no slant of its face: the
// slope of a lone descender or guillemet is taken for one.
constexpr int SLANT_PIECES = 8;

bool debugging(const VekError* error) { return error && error->logger() && (error->logger()->dumpFlags() & DEBUG_WORDS); }

// Unlinks the pieces of a word that have no dark pixel in the grey line.
void drop_light_pieces(const uint8_t* grey, const LineImage& line, stt_alword& w, PiecePool& pieces)
{
    const int stride = line.width();
    int kept = -1;
    for (int p = w.first_piece; p >= 0;) {
        const AlPiece& P = pieces[p];
        const int next = P.next_in_word;
        bool dark = false;
        for (int y = P.y0; y < P.y1 && !dark; ++y)
            for (int x = P.row_start[size_t(y)]; x < P.row_end[size_t(y)] && !dark; ++x)
                dark = grey[size_t(y) * size_t(stride) + size_t(x)] < GREY_DARK;
        if (dark) {
            kept = p;
        } else {
            (kept < 0 ? w.first_piece : pieces[kept].next_in_word) = next;
            if (kept >= 0 && next >= 0)
                pieces[next].gap = std::max<int16_t>(pieces[next].gap, int16_t(pieces[next].x0 - pieces[kept].x1));
            --w.nb_pieces;
            pieces.free(p);
        }
        p = next;
    }
}

} // namespace

int vek_al_line(const VekError* error, Callback callback, void* context, const Recognizers& rec, stt_oper& oper,
                int kind, const uint8_t* grey, const LineImage& line, int start, int width, stt_score& score)
{
    score = stt_score{};
    PiecePool pieces;
    if (vek_al_pieces(error, kind, line, start, width, pieces) < 0)
        return step_fail(error, CODE_PIECES);
    if (pieces.count() == 0)
        return 0;
    // The line's own copy without its specks: every cut between two breaks reads all the ink of
    // its columns, and a speck there would read as an accent.
    std::vector<uint8_t> own;
    LineImage clean = line;
    std::vector<AlPiece> specks;
    vek_al_drop_specks(pieces, &specks);
    if (!specks.empty()) {
        own.assign(line.bits, line.bits + size_t(line.rows) * 4 * size_t(line.words));
        for (const AlPiece& s : specks)
            for (int y = s.y0; y < s.y1; ++y)
                for (int x = s.row_start[size_t(y)]; x < s.row_end[size_t(y)]; ++x)
                    own[size_t(y) * 4 * size_t(line.words) + size_t(4 * line.words - 1 - x / 8)] &= uint8_t(~(0x80u >> (x % 8)));
        clean.bits = own.data();
    }
    if (pieces.count() == 0)
        return 0;
    WordPool words;
    int slant = 0;
    if (!oper.pitch && pieces.count() >= SLANT_PIECES) {
        slant = vek_al_slant_get(error, clean, start, start + width);
        if (slant < 0)
            return step_fail(error, CODE_SLANT);
        if (slant < ITALIC_SLANT)
            slant = 0;
    }
    if (vek_al_line_words(error, oper.resolution, oper.pitch, kind, oper.filter_small, line.rows, pieces, words, slant) < 0)
        return step_fail(error, CODE_WORDS);
    for (int w = words.first(); w >= 0; w = words.next(w)) {
        const int n = words.next(w);
        if (w == words.first())
            words[w].left = words[w].x0;
        if (n >= 0) {
            const int m = (words[w].x1 + words[n].x0) / 2;
            words[w].right = int16_t(m), words[n].left = int16_t(m);
        } else {
            words[w].right = words[w].x1;
        }
    }
    for (int w = words.first(); w >= 0; w = words.next(w)) {
        stt_alword& W = words[w];
        if (debugging(error)) {
            auto& s = error->logger()->stream();
            s << "<AL_WORD ID=\"" << w << "\" dx=\"" << W.gap << "\" nb_child=\"" << W.nb_pieces << "\" X0=\""
              << std::setw(4) << std::setfill('0') << W.x0 << "\" X1=\"" << std::setw(4) << W.x1 << std::setfill(' ')
              << "\">\n";
            error->logger()->flushSS(0, vek::SEV_DUMP, 0);
        }
        const int slant = vek_al_slant_get(error, clean, W.x0, W.x1);
        if (slant < 0)
            return step_fail(error, CODE_SLANT);
        W.slant = int16_t(slant);
        if (grey)
            drop_light_pieces(grey, clean, W, pieces);
        if (W.nb_pieces > 0) {
            BreakPool breaks;
            if (vek_al_break(error, grey, clean, W, pieces, breaks) < 0)
                return step_fail(error, CODE_BREAKS), step_fail(error, CODE_WORD);
            PartPool parts;
            stt_score ws;
            if (vek_al_word(error, rec, oper, grey, clean, W, breaks, parts, ws) < 0)
                return step_fail(error, CODE_WORD), step_fail(error, CODE_WORD);
            if (breaks.count() > 0 && vek_al_proto(error, callback, context, rec, clean, oper.seek_level, breaks, parts) < 0)
                return step_fail(error, CODE_PROTO);
            score.weight += ws.weight, score.nb_chars += ws.nb_chars;
            score.nb_digits += ws.nb_digits, score.nb_symbols += ws.nb_symbols;
        }
        if (debugging(error)) {
            error->logger()->stream() << "</AL_WORD>\n";
            error->logger()->flushSS(0, vek::SEV_DUMP, 0);
        }
    }
    return 0;
}

} // namespace al

namespace {

struct CallbackContext {
    vek_al_callback_t callback;
    void* context;
};

int forward(void* context, int x0, int top, int x1, int bottom, int key, const uint16_t* text, int gap, int gapMean,
            int flag, uint8_t thickness, uint8_t boldness)
{
    auto* c = static_cast<CallbackContext*>(context);
    (void)flag;
    return c->callback(c->context, x0, top, x1, bottom, key, text, gap, gapMean, 0, thickness, boldness);
}

// A distance measured on the page at the line's scale level.
int at_level(int v, int level) { return level > 0 ? v >> level : level < 0 ? v << -level : v; }

} // namespace

int vek_al_line(const VekError* error, vek_al_callback_t callback, void* context, const PrototypeLibrary* library,
                stt_nn* classifier, void* lexicons, const uint8_t* charset, const uint16_t* options, int grouping,
                int, int, const uint8_t* grey, uint8_t* bitmap, int rows, int words, int left, int width, int level,
                stt_score* score)
{
    // The words of the line options this reader takes: its flags, the hand-print flag, the pitch.
    constexpr int OPTION_FLAGS = 0, OPTION_HAND = 4, OPTION_PITCH = 6;
    constexpr int PAGE_RESOLUTION = 300;
    if (!callback || !bitmap || rows < 0 || words <= 0)
        return -1;
    try {
        al::Recognizers rec;
        rec.nn = classifier;
        rec.charset = charset;
        rec.lexicons = lexicons;
        if (library) {
            rec.shapes = library->library;
            rec.writer = library->writer_mutex;
            rec.reader = library->rw_lock;
            rec.library_final = library->standing_weight;
        }
        al::stt_oper oper;
        oper.resolution = at_level(PAGE_RESOLUTION, level);
        oper.seek_level = level;
        if (options) {
            oper.flags = options[OPTION_FLAGS];
            oper.pitch = std::max(0, at_level(options[OPTION_PITCH], level));
            oper.hand = options[OPTION_HAND] != 0;
        }
        const al::LineImage line{bitmap, rows, words};
        const int x0 = std::clamp(left, 0, line.width()), x1 = std::clamp(left + width, x0, line.width());
        CallbackContext forwarding{callback, context};
        stt_score own;
        const int r = al::vek_al_line(error, forward, &forwarding, rec, oper, grouping, grey, line, x0, x1 - x0, own);
        if (score) {
            score->weight += own.weight, score->nb_chars += own.nb_chars;
            score->nb_digits += own.nb_digits, score->nb_symbols += own.nb_symbols;
        }
        return r < 0 ? -1 : 0;
    } catch (const std::bad_alloc&) {
        return al::out_of_memory(error, al::CODE_POOL);
    }
}
