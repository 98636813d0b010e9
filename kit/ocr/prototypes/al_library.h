// The prototype-matching classifier's shape library: blocks of learned character bitmaps
// (prototypes) with their readings, a discrimination network per block that leads a new bitmap
// to the one prototype worth confirming, the bitmap matchers that confirm it, and the shape
// dictionary file that keeps the base block between documents.
//
// Memory comes from the module's allocation hooks. Functions return 0 on success and -1 on
// failure unless said otherwise, and report through errorpath with the shape owner.
#pragma once

#include "tp_match.h"
#include "vek_prototype_library.h"

#include <cstdint>
#include <vector>

class VekError;
struct stt_segocr;
namespace boost {
class shared_mutex;
}

namespace al {
constexpr int OWNER = 0x1A00;
constexpr int SEVERITY = 192;
constexpr int MAX_BLOCKS = 64;
constexpr int FIRST_RECORD = 12; // entry of prototype 0 in a block
constexpr int RECORD_HEAD = 580; // bytes of a prototype record before its bitmap
constexpr int LOOKUP_LIMIT = 1024; // bytes of a bare bitmap
constexpr int ADAPT_LIMIT = 2048;  // bytes of a bitmap with its plane
constexpr int MAX_PIECE = 32767;   // a piece's size is kept in 16 bits and read back signed

// Entries of a library block.
enum : int {
    E_CTL = 0,
    E_NET_HEAD = 2,
    E_NET_TYPE = 3,
    E_NET_A = 4,
    E_NET_B = 5,
    E_NET_ELSE = 6,
    E_NET_THEN = 7,
    E_NET_LEAF = 8,
    E_NET_MARK = 9,
    E_NET_PARENTS = 10,
    E_INDEX = 11,
};

int fail(const VekError* error, int code);          // errorpath with the shape owner; -1
int no_memory(const VekError* error, int code = 0x175); // "Cannot allocate memory."; -1
int no_realloc(const VekError* error);                  // "Cannot reallocate memory."; -1
} // namespace al

// A table of memory pieces with a fixed number of entries.
struct stt_aldico_entry {
    void* data;
    uint16_t size;
    uint16_t used;
};
struct stt_aldico {
    int32_t count;
    int32_t reserved;
    stt_aldico_entry* entries() { return reinterpret_cast<stt_aldico_entry*>(this + 1); }
    const stt_aldico_entry* entries() const { return reinterpret_cast<const stt_aldico_entry*>(this + 1); }
};

// The key table's piece.
struct stt_alkeys {
    int32_t keys_per_block;
    int32_t key_count;
    int32_t block_count;
};

// The shape library: the key table and up to 64 blocks (block 0 is the base library).
struct stt_al {
    stt_aldico* keys;
    stt_aldico* blocks[al::MAX_BLOCKS];
};

// The control record of a block (44 bytes, stored as the first block of a dictionary file).
#pragma pack(push, 1)
struct stt_ctl {
    uint32_t stamp;
    uint16_t version;
    uint16_t param2;
    uint16_t capacity1; // prototypes
    uint16_t param5;
    uint16_t capacity2; // size limit
    uint16_t capacity3; // network nodes
    uint16_t param8;
    uint16_t sgy_level;
    uint16_t library_kind;
    uint16_t sgy_option;
    uint16_t sgy_mode;
    uint16_t sgy_type;
    uint16_t sgy_size_limit;
    uint16_t sgy_shifts;
    uint16_t tp_mode;
    uint16_t tp_type;
    uint16_t tp_size_limit;
    uint16_t tp_shifts;
    uint16_t param20;
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(stt_ctl) == 44);

// The strategy values a matcher takes for one bitmap.
struct al_strategy {
    uint8_t level = 0;  // neighbourhood of the reliability planes
    uint8_t option = 0; // strict flag of the discrimination tests
    uint8_t mode = 0;   // matching type
    uint8_t shifts = 0; // positions of the several-shift matcher
    uint8_t templ = 0;  // template-family matchers
    uint8_t attached = 0; // the prototype carries its plane
};

// A pending split of the discrimination network.
struct al_leaf {
    int32_t node;
    uint8_t type;
    uint8_t a;
    uint8_t b;
    uint8_t side;
};
using al_leaves = std::vector<al_leaf>;

// Caller callbacks of the dictionary file.
using al_open_t = void* (*)(const char*);
using al_close_t = int (*)(void*);
using al_read_t = int (*)(void*, void*, int);
using al_write_t = int (*)(void*, const void*, int);
using al_rewind_t = int (*)(void*);

// --- Whole library ---
stt_al* alshinit(const VekError* error);
void alshquit(const VekError* error, stt_al* shapes);
int alshnew(const VekError* error, stt_al* shapes);
int alshload(const VekError* error, al_open_t open, al_close_t close, al_read_t read, stt_al* shapes, void* context);
int alshsave(const VekError* error, al_open_t open, al_close_t close, al_write_t write, al_rewind_t rewind,
             stt_al* shapes, void* context);
int alpglbadd(const VekError* error, stt_al* shapes);
// The start of a page: its page blocks go, block 0's occurrence counters restart, the keys are
// reset. The end of a page changes nothing.
int alpginit(const VekError* error, stt_segocr* context);
void alpgquit(const VekError* error, stt_segocr* context);

// --- Blocks ---
int allbinit(const VekError* error, stt_al* shapes, int n);
// Block n empty and ready: created, or cleared when it is left from an earlier page.
int al_fresh_block(const VekError* error, stt_al* shapes, int n);
int allbquit(const VekError* error, stt_al* shapes, int n);
int allbnew(const VekError* error, stt_al* shapes, int n);
int allbsize(const VekError* error, stt_al* shapes, int n, int* capacity);
int allbload(const VekError* error, al_open_t open, al_close_t close, al_read_t read, stt_al* shapes, int n,
             void* context);
int allbsave(const VekError* error, al_open_t open, al_close_t close, al_write_t write, al_rewind_t rewind,
             stt_al* shapes, int n, void* context);

// --- Key table ---
int altxinit(const VekError* error, stt_al* shapes, int keysPerBlock);
int altxnew(const VekError* error, stt_al* shapes);
int altxquit(const VekError* error, stt_al* shapes);
int altxdico(const VekError* error, const stt_al* shapes, int* blockCount);
int altxdica(const VekError* error, stt_al* shapes);
int altxnkey(const stt_al* shapes, int* keyCount);
int altxseek(const VekError* error, stt_al* shapes, int block, int index, int* key);
int altxread(const stt_al* shapes, int key, int* block, int* index);

// --- Entry tables ---
int aludinit(const VekError* error, int count, stt_aldico** out);
int aludallo(const VekError* error, stt_aldico* table, int n, int size);
int aludreal(const VekError* error, stt_aldico* table, int n, int size);
int aludfree(stt_aldico* table, int n);
int aludquit(const VekError* error, stt_aldico* table);
void* aludlock(stt_aldico* table, int n); // the piece of entry n, or null
int aludsize(const stt_aldico* table, int n); // its size, or -1

// --- Prototype store of a block ---
int alusinit(const VekError* error, stt_al* shapes, int n, int capacity, int sizeLimit);
int aluscrea(const VekError* error, stt_al* shapes, int n, int size, int* index);
int alusnbpr(const stt_al* shapes, int n, int* count);
int alusmaxn(const stt_al* shapes, int n, int* capacity);
int alusfull(const stt_al* shapes, int n);
int alusnext(const stt_al* shapes, int n, int* index);
int alussize(const stt_al* shapes, int n, int i);
uint8_t* aluslock(stt_al* shapes, int n, int i);
int alusnew(const VekError* error, stt_al* shapes, int n);

// --- Control record ---
// A control parameter list: eight (id, value) pairs, ended by id 0.
struct stt_parm {
    uint16_t pairs[8][2];
};
// Applies (id, value) pairs up to id 0 (at most 21); -1 at the first value its field refuses.
int al_ctl_apply(stt_ctl* ctl, const uint16_t (*pairs)[2], int count);
// The built-in parameter list.
int alparctl(stt_parm* parm);
// Takes a record read from a file in place of the block's running one: the same library kind
// (byVersion: the same version), no capacity above the running one, every parameter within the
// values the matchers take. A refused record gives the running one back. 0, or -1.
int al_ctl_take(const VekError* error, stt_ctl* loaded, const stt_ctl* running, int byVersion);
int alcstamp(const VekError* error, stt_al* shapes, int block, int* stamp);
int alctlget(const VekError* error, stt_al* shapes, int block, stt_ctl* out);
int alctinit(const VekError* error, stt_al* shapes, int block, const stt_ctl* ctl);
int alctnew(const VekError* error, stt_al* shapes, int block, const stt_ctl* ctl);
stt_ctl* alctlock(stt_al* shapes, int block);
int alctlsgy(const VekError* error, stt_al* shapes, int block, int height, int referenceWidth, al_strategy* out);
int tpctlsgy(const VekError* error, stt_al* shapes, int block, int height, int width, al_strategy* out);

// --- Prototype records ---
int alputpro(const VekError* error, stt_al* shapes, int block, const uint32_t* bitmap, const typ_feat* feat,
             int* index);
const uint32_t* algetpro(stt_al* shapes, int block, int index, typ_feat* out);
int alinipro(const VekError* error, stt_al* shapes, int block);
int al_set_solution_in_prototype(const VekError* error, stt_al* shapes, int block, int index, stt_alblob* solution);
int al_get_solution_of_prototype(const VekError* error, stt_al* shapes, int block, int index, stt_alblob* solution);
int alproaltn(const VekError* error, stt_al* shapes, int key, int* count);
int alproalt(const VekError* error, stt_al* shapes, int key, int n, uint16_t* text, uint8_t* weight);
int alprowgt(const VekError* error, stt_al* shapes, int key, int* weight);
// The weight of the first alternative whose characters all belong to the alphabet (1 Latin,
// 2 Greek, 3 Cyrillic, 4 Hebrew, any other digits and symbols only), directly or as the
// alphabet's look-alikes; 255 when none does, or for key -1. -1 when the key cannot be read.
int vek_al_pro_weight_alphabet(const VekError* error, int alphabet, stt_al* shapes, int key, int* weight);
int alproalt_get_confirmed(const VekError* error, stt_al* shapes, int key, int* index);
int alproalt_set_confirmed(const VekError* error, stt_al* shapes, int key, int index);
int alproalt_set_confirmed_user(const VekError* error, stt_al* shapes, int key, const uint16_t* text, int* n);
// 1 when the user confirmed the prototype's solution, 0 when not, -1 when the key cannot be read.
int vek_is_confirmed_user(const VekError* error, stt_al* shapes, int key);
int alproalt_get_match_index(const VekError* error, stt_al* shapes, int key, const uint16_t* text, int* index);
// Key -1 (no prototype): 0 from the test and the match index -1, without a report.
int alproreject_condition(const VekError* error, stt_al* shapes, int limit, int gap, int key);
void alproreject_do(const VekError* error, stt_al* shapes, int key);
int alproalt_sstrcmp(const uint16_t* a, const uint16_t* b);
int vek_al_nbr_key_pro(const VekError* error, stt_al* shapes);
int vek_al_key_pro_first(const VekError* error, stt_al* shapes, int* key);
int vek_al_key_pro_next(const VekError* error, stt_al* shapes, int* key);
uint8_t* alsolulock(const VekError* error, stt_al* shapes, int key);
void alsoluchar(const uint8_t* record, stt_alblob* out);
// 0 when a stored record of `size` bytes is whole: its head, its bitmap size and its texts.
int al_record_check(const uint8_t* record, int size);

// --- Reliability planes, bitmap matchers, several-shift matching ---
int alrelias(const VekError* error, uint8_t neighbourhood, uint8_t sizeRule, const uint32_t* bitmap, uint32_t* plane,
             const typ_feat* feat);
int alrelial(const VekError* error, uint8_t neighbourhood, const uint32_t* bitmap, uint32_t* plane,
             const typ_feat* feat);
int almatmal(const VekError* error, uint8_t type, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t* work, int* distance);
int almatmas(const VekError* error, uint8_t type, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t* work, int* distance);
// With `scratch` (the calling thread's, from tp_thread_scratch) the template matchers use it
// instead of looking the thread's up.
int alonemat(const VekError* error, uint8_t type, uint8_t templ, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t* work, int* distance, tp_scratch* scratch = nullptr);
// The distance at the first of `positions` relative positions where the two bitmaps lie within
// `threshold` of each other; above the threshold when they lie at none.
int alsevmat(const VekError* error, uint8_t type, uint8_t positions, uint8_t templ, uint8_t attached,
             uint8_t neighbourhood, int threshold, const uint32_t* bitmap1, const typ_feat* feat1,
             const uint32_t* bitmap2, const typ_feat* feat2, uint32_t* work, int* distance);
// The light rule's plane (a black line of three through the pixel, or the pixel and its four
// neighbours white), for widths up to 32; 1, writing nothing, for wider bitmaps.
int alrelias_light(const uint32_t* bitmap, uint32_t* plane, const typ_feat* feat);
// Boldness class of a bitmap with its margin rows (0..255), or -1 for 4 rows or fewer.
int albold(const uint32_t* bitmap, const typ_feat* feat);

// --- Discrimination network ---
int aldiscrs(const VekError* error, uint8_t strict, uint8_t type, uint8_t attached, uint8_t neighbourhood,
             const uint32_t* bitmap1, const typ_feat* feat1, const uint32_t* bitmap2, const typ_feat* feat2,
             uint8_t* row, uint8_t* column);
int aldiscrl(const VekError* error, uint8_t strict, uint8_t type, uint8_t attached, uint8_t neighbourhood,
             const uint32_t* bitmap1, const typ_feat* feat1, const uint32_t* bitmap2, const typ_feat* feat2,
             uint8_t* row, uint8_t* column);
int alcolumn(uint32_t word, uint8_t* column);
int aldninit(const VekError* error, stt_al* shapes, int block, int capacity);
int aldnnew(const VekError* error, stt_al* shapes, int block);
int al_network_size(const VekError* error, stt_al* shapes, int block);
// 0 when the network of a loaded block is whole: its count below its capacity, every child a
// node, every leaf a stored prototype, every test type known; -1 otherwise.
int al_network_check(stt_al* shapes, int block);
int alnwseek(const VekError* error, stt_al* shapes, int block, const uint32_t* bitmap, const typ_feat* feat,
             int* prototype, int* column);
int alnwadap_prepare(const VekError* error, stt_al* shapes, int block, const al_strategy& strategy,
                     const uint32_t* bitmap, const typ_feat* feat, al_leaves* leaves, int* equivalent);
int alnwadap_do(const VekError* error, stt_al* shapes, int block, const al_leaves& leaves, int prototype);

// --- Block search and adaptation steps ---
int vek_al_seek_prototype(const VekError* error, stt_al* shapes, int block, uint32_t* bitmap, typ_feat* feat,
                          int referenceWidth, int* index);
int vek_al_adapt_prototype_prepare(const VekError* error, stt_al* shapes, int block, uint32_t* bitmap,
                                   typ_feat* feat, int referenceWidth, al_leaves* leaves, int* equivalent);
// Merges source's alternatives (weights raised by offset, at most 255) into target, best first.
int aladdsol2(int offset, stt_alblob* target, const stt_alblob* source);

// --- Seek and adaptation ---
int alprseek(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
             stt_alblob* solution, int* key);
int alprseek_s(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
               int* key);
int alpradap_read(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                  int reduction, stt_alblob* solution, int* key);
int alpradap_write(const VekError* error, boost::shared_mutex* lock, int exchange, stt_al* shapes,
                   const uint32_t* bitmap, int rows, int width, int reduction, stt_alblob* solution, int* key);
int alpradap(const VekError* error, boost::shared_mutex* lock, stt_al* shapes, const uint32_t* bitmap, int rows,
             int width, int reduction, stt_alblob* solution, int* key);
int alpradap_s(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
               int count, const uint16_t* characters, const uint8_t* weights, int* key);

// --- The decision's confirmations and counters, by key ---
// (An alternative n the record does not hold gives -1 without a report.)
int alproalt_get_confirmed_digit(const VekError* error, stt_al* shapes, int key, int* index);
int alproalt_set_confirmed_digit(const VekError* error, stt_al* shapes, int key, int index);
// dy1 and dy2 of alternative n; 0 and 0 for a reduced bitmap.
int alproalt_dy(const VekError* error, stt_al* shapes, int key, int n, int* dy1, int* dy2);
int alproalt_get_witalic(const VekError* error, stt_al* shapes, int key, int n, int* weight);
int alproalt_get_occurences(const VekError* error, stt_al* shapes, int key, int* count);
int alproalt_set_occurences(const VekError* error, stt_al* shapes, int key, int count);
int alproalt_increment_occurences(const VekError* error, stt_al* shapes, int key);
int alproalt_get_cnt_match(const VekError* error, stt_al* shapes, int key, int n, int* count);
int alproalt_set_cnt_match(const VekError* error, stt_al* shapes, int key, int n, int count);
int alproalt_get_cnt_match_digit(const VekError* error, stt_al* shapes, int key, int n, int* count);
int alproalt_set_cnt_match_digit(const VekError* error, stt_al* shapes, int key, int n, int count);
int alproalt_get_cnt_match_lexicon(const VekError* error, stt_al* shapes, int key, int n, int* count);
int alproalt_set_cnt_match_lexicon(const VekError* error, stt_al* shapes, int key, int n, int count);
int alproalt_get_cnt_match_lexicon_alpha(const VekError* error, stt_al* shapes, int key, int n, int* count);
int alproalt_set_cnt_match_lexicon_alpha(const VekError* error, stt_al* shapes, int key, int n, int count);
// The record of a key, or the first character row of its bitmap with its height and width;
// status 0, or -1 and null without a report.
uint8_t* alprosol(stt_al* shapes, int key, int* status);
const uint32_t* alprobmp(stt_al* shapes, int key, uint16_t* height, uint16_t* width, int* status);
// A record's rows (height + 4), width, reduction and a copy of its bare bitmap.
void alsolupro(const uint8_t* record, uint32_t* bitmap, int* rows, int* width, int* reduction);
// 1 when the two characters make the target: '"' of two apostrophes or of a period and a comma,
// the low double quote of a period and a comma, the guillemets of two < or two >.
int alpro_sol_is_double_shape(uint16_t target, uint16_t first, uint16_t second);
// The shape form of a text by the classifier's character-to-shape mapping (none: the text).
void alproalt_sol2shape(const uint16_t* text, uint16_t* out, uint16_t (*shapeOf)(uint16_t));

// --- Seek and adaptation after the decision ---
// A lookup that counts a prototype only when one of its alternatives is exactly the caller's
// first alternative, whose index comes back.
int alprseek_after_decision(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                            int reduction, stt_alblob* solution, int* key, int* alternative);
// Stores a new prototype in the last block (a new one when it is full) without growing a network.
int vek_al_add_prototype_without_adaptation(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows,
                                            int width, int reduction, stt_alblob* solution, int* key);
// The decision's adaptation: the first page block made, the solution written into the prototype
// of `key` (from alprseek_after_decision) or a new prototype stored.
int alpradap_after_decision(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                            int reduction, stt_alblob* solution, int* key, int* alternative);
