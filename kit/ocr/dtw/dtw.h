// The word matcher: a word image read as a whole by dynamic time warping against the character
// prototypes of word-pattern sets. The image is normalised to a set's scale and turned into
// columns; prototypes are aligned elastically with the columns, each alignment a node of a
// solution graph; the cheapest path and its near-best alternatives go on a path stack, which a
// second set and the lexicon re-read; the best reading comes back as a list of segments. The
// page pass re-reads the words the lexicon does not know and rebuilds their blobs when the
// matcher's reading scores better.
//
// Everything here works on one thread and on memory of its own call; the word-pattern sets and
// the lexicon are only read. Costs are ints, and 0x7fff marks a rejected word or a missing path.
#pragma once

#include "dtw_wpat.h"
#include "vek_page_records.h"
#include "vek_seg_services.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class VekError;
struct stt_al;
struct stt_nn;
struct stt_param;
struct stt_lexenv;

constexpr int DTW_OWNER = 0x1AA0;
constexpr int DTW_REJECT = 0x7fff;
constexpr int DTW_TRACE_FLAG = 0x100;
constexpr int DTW_NODE_LIMIT = 0x7fff;
constexpr int DTW_MAX_NEXT = 256; // characters asked of the lexicon after a prefix
constexpr uint16_t DTW_REJECT_CODE = 31;

// ---- Callbacks --------------------------------------------------------------------------------
using dtw_lexicon_t = int (*)(const VekError* error, void* lexdata, uint16_t* word, uint8_t* language, uint8_t* weight);
using dtw_next_t = int (*)(void* lexdata, const uint16_t* prefix, int capacity, int* count, uint16_t* chars);
using dtw_digram_t = int (*)(int prev, int prevshape, int next, int nextshape);

// ---- Graph (nodes of a stt_lobjects pool) -------------------------------------------------------
struct stt_dtwnode {
    int32_t prev, next; // the pool's links
    int32_t link;       // next node of the same column list, -1 at the end
    uint16_t text[DTW_SOL_UNITS];
    int16_t proto, width, path_dist, cost, mark;
};

struct stt_dtwseg {
    int32_t prev, next;
    uint16_t text[4];
    int16_t x0, x1, y0, y1;
    int16_t weight;
};

inline stt_dtwnode& dtw_node(stt_lobjects* pool, int index)
{
    return *reinterpret_cast<stt_dtwnode*>(vek_object(pool, index));
}
inline stt_dtwseg& dtw_seg(stt_lobjects* pool, int index) { return *reinterpret_cast<stt_dtwseg*>(vek_object(pool, index)); }

bool dtw_tracing(const VekError* error);
void dtw_trace(const VekError* error, const std::string& text);
int dtw_no_memory(const VekError* error, int code);
int dtw_fail(const VekError* error, int code); // errorpath with the matcher's owner; -1

// What the insertions of one prototype matched from one column know of the nodes they made, by
// span: node[width] is that node's index in its list, DTW_NODE_NONE when the list holds no node
// of that prototype and span, DTW_NODE_UNKNOWN when the list must be searched. A pruning makes
// it all unknown.
constexpr int DTW_NODE_NONE = -1, DTW_NODE_UNKNOWN = -2;
struct DtwShadow;
struct DtwKnown {
    int* node = nullptr;
    int size = 0;
    DtwShadow* shadow = nullptr; // the lists' copy the insertions keep, if any
    void forget() const { std::fill(node, node + size, DTW_NODE_UNKNOWN); }
};

// A copy of a graph's lists kept beside them while one loop grows the graph: each list's nodes
// in order with prototype, span, distance, cost and the largest distance up to them, so that an
// insertion finds a node of its shape and span by reading an array and its place by a binary
// search instead of walking the list. Only vek_dtw_add_node with this copy may change the lists
// meanwhile; after a pruning each list is read again from the graph when next used.
struct DtwShadow {
    struct Entry {
        int32_t node;
        int16_t proto, width, dist, cost, top;
    };
    std::vector<std::vector<Entry>> lists; // by column, read from the graph where current is 0
    std::vector<uint8_t> current;
};
int vek_dtw_add_node(const VekError* error, int col, int width, int acc, int cost, int proto, int* heads, int start,
                     int ncols, int maxnodes, stt_lobjects* pool, const DtwKnown* known = nullptr);
int vek_dtw_link_dist(int ncols, const int* path, stt_lobjects* pool);
int vek_dtw_link_word(const VekError* error, int ncols, const int* path, stt_lobjects* pool, uint16_t** buffer,
                      int* capacity);
int vek_dtw_link_wordp(const VekError* error, int ncols, const int* path, stt_lobjects* pool, const stt_wproto* protos,
                       uint16_t** buffer, int* capacity);
int vek_dtw_link_word_rtl(const VekError* error, int start, int ncols, const int* heads, stt_lobjects* pool,
                          uint16_t** buffer, int* capacity);
int vek_dtw_link_word_coord(const VekError* error, int ncols, const int* path, stt_lobjects* pool,
                            const stt_wproto* protos, stt_lobjects** segments);
int vek_dtw_link_print(const VekError* error, int ncols, const int* heads, stt_lobjects* pool);
// A node pool for a graph of ncols columns; null after the allocation message (code 33).
stt_lobjects* dtw_node_pool(const VekError* error, int ncols);

// ---- Column costs, matching and bit columns ------------------------------------------------------
// `known`, when given, holds ncols + 2 entries for the match's own use. With `fresh` the caller
// promises that the graph holds no node of this prototype matched from this column (as when a
// loop matches every column and prototype once a graph): the lists are not searched for one.
int vek_dtw_match_ltr(const VekError* error, int bound, int param, int acc, int ncols, int start, int colbytes,
                      const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, uint8_t* A, uint8_t* B,
                      const stt_wproto* protos, int proto, unsigned* costbuf, int* heads, stt_lobjects* pool,
                      int* known = nullptr, bool fresh = false, DtwShadow* shadow = nullptr);
int vek_dtw_match_rtl(const VekError* error, int bound, int param, int acc, int ncols, int end, int colbytes,
                      const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, uint8_t* A, uint8_t* B,
                      const stt_wproto* protos, int proto, unsigned* costbuf, int* heads, stt_lobjects* pool,
                      int* known = nullptr, bool fresh = false, DtwShadow* shadow = nullptr);
int vek_dtw_cost_ltr(const VekError* error, int acc, int proto, unsigned bound, int band, int wpc, const uint8_t* wink,
                     const uint8_t* wtol, int n, const uint8_t* pink, const uint8_t* ptol, int m, int endshift,
                     unsigned* costbuf, int* heads, int start, int ncols, stt_lobjects* pool,
                     const DtwKnown* known = nullptr);
int vek_dtw_cost_rtl(const VekError* error, int acc, int proto, unsigned bound, int band, int wpc, const uint8_t* wink,
                     const uint8_t* wtol, int n, const uint8_t* pink, const uint8_t* ptol, int m, int endshift,
                     unsigned* costbuf, int* heads, int start, int ncols, stt_lobjects* pool,
                     const DtwKnown* known = nullptr);
void vek_dtw_shift_left(uint8_t* columns, int count, int colbytes);
void vek_dtw_shift_right(uint8_t* columns, int count, int colbytes);
void vek_dtw_shift_right3(uint8_t* columns, int count, int colbytes);
void vek_dtw_shift_left_bw_8(uint8_t* columns, int count, int colbytes);
void vek_dtw_shift_right_bw_8(uint8_t* columns, int count, int colbytes);
void vek_dtw_shift_right3_bw_8(uint8_t* columns, int count, int colbytes);
int vek_dtw_stroke_thicker_vert(uint8_t* data, int count, int first, int end, int stride);
void vek_dtw_stroke_thicker_horiz(uint8_t* data, int count, int stride);
int vek_dtw_xtract(const VekError* error, int invert, const uint8_t* src, int rows, int stride, int x0, int width,
                   uint8_t** out, int* outstride);
// The work block of the matcher (two padded planes) and the cost buffer for n word columns, in
// one allocation owned by the caller.
struct DtwWork {
    uint8_t* A = nullptr;
    uint8_t* B = nullptr;
    unsigned* cost = nullptr;
    int* known = nullptr; // n + 2 entries
    void* block = nullptr;
    ~DtwWork();
    bool make(const VekError* error, int colbytes, int n);
};

// ---- Normalisation and graph-growing loops -------------------------------------------------------
int vek_dtw_norm(const VekError* error, const uint8_t* image, int stride, int width, int height, int top, int base,
                 int hsmall, int setheight, int setbase, uint8_t** ink, uint8_t** tolerance, int* x0, int* x1);
int vek_dtw_loop_ltr(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols, int H,
                     const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos,
                     int nproto, int* heads, stt_lobjects* pool);
int vek_dtw_loop_ltr_lex(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next,
                         dtw_digram_t digram, int bound, int ncols, int H, const uint8_t* wink, const uint8_t* wtol,
                         const uint8_t* ulcol, const stt_wproto* protos, int nproto, int* heads, stt_lobjects* pool);
int vek_dtw_loop_rtl(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols, int H,
                     const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos,
                     int nproto, int* heads, stt_lobjects* pool);
int vek_dtw_loop_combine_rtl(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols,
                             int H, const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol,
                             const stt_wproto* protos, int nproto, int* heads, stt_lobjects* pool);
int vek_dtw_loop_word(const VekError* error, const uint8_t* charset, int bound, int ncols, int H, const uint8_t* wink,
                      const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto,
                      const uint16_t* text, stt_lobjects** segments);

// ---- Path stack -------------------------------------------------------------------------------
struct stt_dtwstack {
    stt_lobjects* entries = nullptr;
    stt_lobjects* graph = nullptr;
    int16_t ncols = 0;
};
int vek_dtw_stack_setup(const VekError* error, int ncols, stt_lobjects* graph, stt_dtwstack** stack);
int vek_dtw_stack_first(const stt_dtwstack* stack);
int vek_dtw_stack_next(const stt_dtwstack* stack, int entry);
int vek_dtw_stack_put(const VekError* error, stt_dtwstack* stack, const int* path);
int vek_dtw_stack_get(const VekError* error, stt_dtwstack* stack, int entry, int* dst);
int vek_dtw_stack_word(const VekError* error, stt_dtwstack* stack, int entry, uint16_t** word);
int vek_dtw_stack_head(stt_dtwstack* stack, int* dst);
int vek_dtw_stack_compress(const VekError* error, stt_dtwstack* stack);
int vek_dtw_stack_upset(stt_dtwstack* stack);

// ---- Decoding levels ----------------------------------------------------------------------------
int vek_dtw_build_multiple(const VekError* error, int unused, int ncols, int* heads, stt_lobjects* pool,
                           stt_dtwstack* stack);
int vek_dtw_level1(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next, dtw_digram_t digram,
                   dtw_digram_t digrami, int bound, int param, int ncols, int H, const uint8_t* wink,
                   const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word,
                   stt_dtwstack** stack);
int vek_dtw_level1p(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next, dtw_digram_t digram,
                    dtw_digram_t digrami, int bound, int param, int ncols, int H, const uint8_t* wink,
                    const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word);
int vek_dtw_level2(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon,
                   stt_dtwstack* stack, int bound, int param, int ncols, int H, const uint8_t* wink,
                   const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto, uint16_t** word,
                   stt_lobjects** segments, int* language, int* score, int* lexresult);

// ---- Decoder ------------------------------------------------------------------------------------
struct stt_dtw {
    void* lexdata = nullptr;
    dtw_lexicon_t fnct_lexicon = nullptr;
    dtw_next_t fnct_next = nullptr;
    void* digdata = nullptr;
    dtw_digram_t fnct_digram = nullptr;
    dtw_digram_t fnct_digrami = nullptr;
    uint32_t underline = 0;
    const stt_wpat* pwat1 = nullptr;
    uint16_t bound1 = 0, param1 = 0;
    const stt_wpat* pwat2 = nullptr;
    uint16_t bound2 = 0, param2 = 0;
    const uint8_t* image = nullptr;
    uint16_t stride = 0, width = 0, height = 0;
    uint16_t yt = 0, yb = 0;
};
stt_dtw* vek_dtw_init0(const VekError* error);
stt_dtw* vek_dtw_init(const VekError* error);
int vek_dtw_set_fnct_lexicon(stt_dtw* dtw, void* lexdata, dtw_lexicon_t lexicon, dtw_next_t next);
int vek_dtw_set_fnct_digram(stt_dtw* dtw, void* digdata, dtw_digram_t digram, dtw_digram_t digrami);
int vek_dtw_set_underline(stt_dtw* dtw, uint16_t underline);
int vek_dtw_set_pwat1(stt_dtw* dtw, const stt_wpat* set, uint16_t bound, uint16_t param);
int vek_dtw_set_pwat2(stt_dtw* dtw, const stt_wpat* set, uint16_t bound, uint16_t param);
int vek_dtw_set_image(stt_dtw* dtw, const uint8_t* image, uint16_t stride, uint16_t width, uint16_t height);
int vek_dtw_set_baseline(stt_dtw* dtw, uint16_t yt, uint16_t yb);
int vek_dtw_do(const VekError* error, const uint8_t* charset, stt_dtw* dtw, int* language, int* score, int* lexresult,
               stt_lobjects** segments);
int vek_dtw_exit(stt_dtw* dtw);
int vek_dtw_decode(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon, dtw_next_t next,
                   dtw_digram_t digram, dtw_digram_t digrami, int underline, const stt_wpat* pwat1,
                   const stt_wpat* pwat2, int bound1, int bound2, int param1, int param2, const uint8_t* image,
                   int stride, int width, int height, int yt, int yb, int* language, int* score, int* lexresult,
                   stt_lobjects** segments);
int vek_dtw_decode1(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon,
                    dtw_next_t next, dtw_digram_t digram, dtw_digram_t digrami, int underline, const stt_wpat* pwat1,
                    const stt_wpat* pwat2, int bound1, int bound2, int param1, int param2, const uint8_t* image,
                    int stride, int width, int height, int yt, int yb, int* language, int* score, int* lexresult,
                    stt_lobjects** segments, int* cost1, int* cost2);

// ---- Character transitions ----------------------------------------------------------------------
int vek_dtw_digram(int prev, int prevshape, int next, int nextshape);
int vek_dtw_digrami(int prev, int prevshape, int next, int nextshape);
int vek_dtw_transition_check(const uint16_t* word);

// ---- Word texts, lexicon checks, weights, segments ----------------------------------------------
int vek_dtw_string(const VekError* error, const word* w, const BlobList& blobs, uint16_t** text);
int vek_dtw_string_inter(const VekError* error, const word* w, const BlobList& blobs);
int vek_dtw_string_lex(const VekError* error, const stt_lexenv* env, const uint16_t* text, uint8_t* language,
                       uint8_t* weight);
int vek_dtw_word_in_lexicon(const VekError* error, void* env, uint16_t* text, uint8_t* language, uint8_t* weight);
int vek_dtw_next_in_word(void* env, const uint16_t* prefix, int capacity, int* count, uint16_t* chars);
int vek_dtw_word_wlex_nn_rm(const VekError* error, const stt_lexenv* env, uint16_t* text);
int vek_dtw_word_wlex_ce(const VekError* error, const stt_lexenv* env, uint16_t* text);
// The word's weight by its blobs' prototypes: 0, 1 when a blob keyed to a prototype has none of its
// alternatives chosen (the word cannot be weighed), -1 on failure.
int vek_dtw_stringweight(const VekError* error, stt_al* shapes, stt_nn* nn, const stt_lexenv* env,
                         const uint8_t* charset, const word* w, const BlobList& blobs, int* sum, int* worst);
int vek_dtw_get_word_weight(const VekError* error, const word* w, const BlobList& blobs, int* sum, int* worst);
int vek_dtw_get_segment_create(const VekError* error, stt_lobjects** list);
int vek_dtw_add_segment(const VekError* error, stt_lobjects* list, const uint16_t* text, int x0, int x1, int y0, int y1,
                        int weight);
int vek_dtw_get_segment_nb(const stt_lobjects* list);
int vek_dtw_get_segment_first(const stt_lobjects* list);
int vek_dtw_get_segment_next(const stt_lobjects* list, int segment);
int vek_dtw_destroy_segments(stt_lobjects* list);
int vek_dtw_get_segment_coordinates(stt_lobjects* list, int segment, int* x0, int* x1, int* y0, int* y1);
int vek_dtw_get_segment_solution(stt_lobjects* list, int segment, uint16_t** text, int* weight);
int vek_dtw_word_segment(stt_lobjects* list, const uint16_t* text);
uint16_t* vek_dtw_segment_get_word(const VekError* error, stt_lobjects* list);
int vek_dtw_denormalize_segment(stt_lobjects* list, int segment, int width, int height, int base, int xheight,
                                int xorigin, int setbase, int hsmall);

// ---- Word rebuild and page pass -----------------------------------------------------------------
int vek_dtw_chars(const VekError* error, stt_al* shapes, int italic, int lineIndex, LineList& lines, int wordIndex,
                  WordList& words, BlobList& blobs, const uint8_t* image, int stride, int decodedWidth, int language,
                  int lexlevel, stt_lobjects* segments);
// The page's allowance for re-reading: the matcher's work grows with the cube of a word's width
// in x-heights, so that is what a word is charged; a word beyond what is left keeps its reading.
struct DtwBudget {
    int64_t left = 0;
    int skipped = 0;
};
int64_t vek_dtw_word_cost(int width, int xheight);
int vek_dtw_word(const VekError* error, int (*callback)(void*, int), void* context, stt_al* shapes, stt_nn* nn,
                 const stt_lexenv* env, const uint8_t* charset, int pitch, const uint8_t* page, int stride,
                 int lineIndex, LineList& lines, int wordIndex, WordList& words, BlobList& blobs, int* nwords,
                 int* nchanged, DtwBudget* budget = nullptr);
int vek_dtw_lines(const VekError* error, int run, int (*callback)(void*, int), void* context, stt_param* param,
                  const uint8_t* page, int stride, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                  BlobList* blobs);
int vek_dtw_coherent_alphabet(const stt_lexenv* env, const uint16_t* text);

// The master language of a lexicon environment given as the callbacks' context; -1 without one.
int vek_lex_master_language_of(void* lexdata);
// Length of a zero-terminated text.
int dtw_strlen(const uint16_t* text);
