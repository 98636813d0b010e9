// The template classifier's state as loaded from an OCR dictionary container: classifier
// dictionaries (one per template size) with their prototype trees, word-pattern sets, the
// fixed-pitch reader data and the topology table. This file reads the container and checks
// every count, size and limit; recognition over the loaded data lives with the classifier.
#pragma once

#include "dtw_wpat.h"
#include "nn_file.h"
#include "nn_search_memo.h"
#include "nn_store.h"

#include "alloc/default_init.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VekError;

constexpr int NN_MAX_DICO = 32;
constexpr int NN_MAX_WPAT = 8;
constexpr int NN_MAX_CODED = 1004;       // coded and decoded bitmap bytes of one record
constexpr int NN_MAX_PROTO_WIDTH = 32;   // one 32-bit word per template row
constexpr int NN_MAX_PLANE_WORDS = 256;  // planes x height of one prototype
constexpr int NN_CONTAINER_PLANES = 2;
constexpr int NN_WPAT_PLANE = DTW_WPAT_PLANE; // bytes of one word-pattern plane
constexpr int NN_ZUK_STRIDE = 204;       // bytes of one fixed-pitch bitmap slot
constexpr int NN_TOPO_BLOCK = 1536;
constexpr int NN_MAX_TREE_TESTS = 16 << 20;
constexpr int NN_CHARSET_EXTENT = 10144;

// Bytes 4-19 of a classifier-table head, the 16-bit values in host order.
struct fbheader {
    uint16_t count = 0;
    uint16_t value6 = 0;
    uint16_t value8 = 0;
    uint8_t type = 0;
    uint8_t byte11 = 0;
    uint8_t rotate = 0;
    uint8_t rest[7] = {};
};

// One character record. The bitmap stays run-coded here; the classifier's bitmap codec
// turns it into rows when the prototypes are built.
struct ctypefc {
    uint16_t code[4] = {};
    uint16_t value8 = 0;
    uint16_t value10 = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t byte16[2] = {};
    uint8_t attr = 0;
    int8_t extra[3] = {}; // bytes 19-21
    uint8_t byte22[2] = {};
    std::vector<uint8_t> coded;

    std::u16string text() const; // the units before the first zero, at most four
    int rowBytes() const { return (width + 7) / 8; }
};

struct stt_node {
    int32_t test_off = 0;
    int16_t child = -1;
    int16_t value6 = 0;
    int16_t parent = -1;
    int16_t skip = -1;
};

// The test sequences of a tree decoded into the cost-table entries they name, laid out in the
// order the search walks the tree: a node's child is the record after it and the node after its
// subtree lies further on, so that the search reads its records and entries front to back (the
// larger trees are far bigger than the caches). Node k's entries are entry[node[k].begin] ..
// entry[node[k].end - 1]; its links are positions in this layout, `orig` its number in the file.
// Made once at load, so that the search reads no page bytes and adds its costs in blocks.
struct stt_tree_entries {
    struct Node {
        int32_t begin, end;
        int32_t skip_begin; // where the entries of the skip begin
        int32_t child, skip, parent;
        int32_t orig;
    };
    // What the search reads of node k, in 16 bytes (a node took 28, and the walk waited on its
    // records more than on anything else): node k's entries end where those of node k + 1 begin,
    // a last record beyond the nodes marking the end of the entries; a tree has at most 32767
    // nodes (their count is 16 bits in the file), so the links fit 16 bits.
    struct Step {
        int32_t begin;
        int32_t skip_begin;
        int16_t child, skip, parent;
        int16_t orig;
    };
    static_assert(sizeof(Step) == 16);
    // The steps the 16-bit search walks: those above, less the nodes with no entries that have a
    // child and whose parent is walked (about one visit in six on the larger trees, each only
    // handing its parent's sum on). Their children take their parent for theirs and their charset
    // flag as `gate`, checked with their own: a node left out that is switched off passes over
    // each of its children in turn, as it passed over its subtree. A node has a child exactly
    // when the next record names it as parent; a last record marks the end of the entries.
    struct Walk {
        int32_t begin;
        int32_t skip_begin;
        int16_t skip, parent;
        int16_t orig, gate; // gate: the flag of the parent left out, else orig again
    };
    static_assert(sizeof(Walk) == 16);
    std::vector<Walk> walk; // empty: the search walks the steps
    common::WorkVector<uint16_t> entry; // every entry written as it is made: no zeros first
    std::vector<Node> node;
    std::vector<Step> step; // node.size() + 1 records
    int root = -1;      // the root's position
    int max_entry = -1; // the largest entry any node names
    // The same entries and steps in a decoded dictionary mapped read-only (kept open by
    // `mapping`), in place of the vectors above, which stay empty (a mapped tree has no Node).
    struct Mapped {
        const uint16_t* entry = nullptr;
        size_t entries = 0;
        const Step* step = nullptr;
        size_t steps = 0;
    } mapped;
    std::shared_ptr<const void> mapping;

    // What the search reads.
    const uint16_t* entry_data() const { return mapped.entry ? mapped.entry : entry.data(); }
    size_t entry_count() const { return mapped.entry ? mapped.entries : entry.size(); }
    const Step* step_data() const { return mapped.step ? mapped.step : step.data(); }
    size_t step_count() const { return mapped.step ? mapped.steps : step.size(); }
};

struct stt_tree {
    int16_t nb_node = 0;
    int32_t nb_test = 0;
    std::array<uint8_t, 32> head{};
    std::shared_ptr<const std::vector<stt_node>> node;
    // Null for a tree of a decoded dictionary, which is always walked over its decoded entries.
    std::shared_ptr<const std::vector<uint8_t>> test;
    std::shared_ptr<const stt_tree_entries> decoded; // null: the search walks the test bytes
    std::vector<int16_t> partial;
    std::vector<uint8_t> enabled;
    // The flags as the walk over the decoded entries reads them: one a record of `walk`, in its
    // order, its own flag and its gate's, made by nntrpset (the walk read two bytes a record
    // from all over `enabled`). Empty: the walk reads `enabled`.
    std::vector<uint8_t> walk_enabled;
    std::vector<uint16_t> narrow; // the search's copy of the cost table in 16 bits
    // Readings of searches, shared by the tree's copies (null: none kept), and the number of
    // this copy's charset flags in it (-1: not known, nothing kept).
    std::shared_ptr<nn_search_memo> memo;
    int flags_id = -1;
};

struct stt_dico {
    int type = 0;
    int rotate = 0;
    int height = 0;
    int width = 0;
    std::shared_ptr<stt_ocrdata> ocrdata;
};

struct stt_dico_find {
    uint16_t count = 0;
    uint16_t stride = NN_ZUK_STRIDE;
    std::vector<uint16_t> codes;
    std::vector<int16_t> heights;
    std::vector<int16_t> widths;
    std::vector<ctypefc> records;
    std::vector<uint8_t> bitmaps; // count slots of stride bytes: the decoded rows, then zeros
};

struct stt_nn {
    int nb_dico = 0;
    std::vector<stt_dico> dico_tab = std::vector<stt_dico>(NN_MAX_DICO);
    stt_dico* dico = nullptr;
    std::shared_ptr<std::vector<uint8_t>> topo;
    int topo_nb = 0;
    const uint8_t* topo_data1 = nullptr; // topology set 0
    const uint8_t* topo_data2 = nullptr; // accent-position table
    unsigned topo_mode = 0;
    int nb_wpat = 0;
    std::array<stt_wpat*, NN_MAX_WPAT> wpat{};
    std::shared_ptr<stt_dico_find> dico_find;
    bool owns_wpat = false;

    stt_nn() : dico(dico_tab.data()) {}
    ~stt_nn();
    stt_nn(const stt_nn&) = delete;
    stt_nn& operator=(const stt_nn& other);
};

int nnrfbhe(cb_read_t read, fbheader& head, stt_file* file);
int nnrfbfc(const VekError* error, cb_read_t read, ctypefc& record, stt_file* file, uint16_t unused);
int nn_fbt_load(const VekError* error, int mode, bool paired, stt_file* file, cb_read_t read, int& count, stt_dico* dicos);
// The tree's charset flags: zeroed (returned), and set on every ancestor of a set node. nntrpset
// also lays them out in the order of the walk over the decoded entries, which reads that copy:
// flags written after it are seen there once it is called again.
uint8_t* nntrgset(stt_tree* tree);
int nntrpset(stt_tree* tree, uint8_t* flags);
// Branch-and-bound walk with the budget over the cost table: every enabled leaf whose
// accumulated cost is at most the budget, as (node, cost) pairs after the count in `result`.
int nntredis(stt_tree* tree, const int* costs, int unused, int budget, int* result);
// The same walk over a cost table already in 16 bits (every entry the tree names, up to
// nn_tree_max_entry), as the prototype search builds it: no copy is made.
void nntredis16(stt_tree* tree, const uint16_t* costs, int budget, int* result);
// What a bounded walk tells of each leaf it finds, once the leaf is in the result (its index
// there): the answer is the budget for the rest of the walk (a larger one is not taken; below
// zero the walk stops).
class nn_tree_leaves
{
public:
    virtual int found(int index) = 0;

protected:
    ~nn_tree_leaves() = default;
};
// nntredis16 with a budget that falls as leaves are found: every enabled leaf whose cost is at
// most the budget of the moment the walk reaches it, in the order of the walk.
void nntredis16_bounded(stt_tree* tree, const uint16_t* costs, int budget, int* result, nn_tree_leaves& leaves);
int nnodeprz(int node, int value, int* result);
int nn_tree_max_entry(const stt_tree& tree);
// The tree's test sequences as entries in walk order (null when an entry does not fit 16 bits,
// a node's tests have no end mark, or the links do not make one walk over every node, child next
// and skip forward). In each
// node the entries below `heavyBelow` come first, each side in the order of the test bytes.
// The search subtracts a node's costs from what remains and passes the node over once nothing
// remains; with no cost below zero that happens exactly when the node's whole sum is too large,
// in whatever order its costs come, and a node kept has the same sum. The order only decides
// how soon a node that fails is known to: the entries that can cost most go first.
std::shared_ptr<const stt_tree_entries> nn_tree_decode(const stt_tree& tree, int heavyBelow = 0);
// The walk of the decoded steps with the empty nodes left out (stt_tree_entries::walk); left
// empty where memory runs out.
void nn_tree_walk_order(stt_tree_entries& decoded);
// The tree's links make one walk that visits every node once (child next, skip further on), only
// the first `leaves` nodes (and the root of an empty tree) are childless and every test sequence
// starts inside the bytes: what the search needs to end and stay inside the tree.
bool nn_tree_consistent(const stt_tree& tree, size_t leaves);
// Every node enabled, no partial sums, and the memo of the tree's searches (none where memory
// runs out: its searches are then not kept).
void nn_tree_ready_to_search(stt_tree& tree);
std::shared_ptr<stt_tree> nn_tree_clone(const VekError* error, const std::shared_ptr<stt_tree>& source);
// The tree, decoded with the entries below heavyBelow first in each node.
std::shared_ptr<stt_tree> nntrload(
    const VekError* error, stt_file* file, cb_read_t read, size_t leaves, int heavyBelow);
// One word-pattern section into a new set of scale 1 or 2. Every record is checked against the
// set's geometry before it is used: columns of the set's height, planes within their 512 bytes,
// the character's box within the matcher's work columns, texts within the charset array.
int vek_dtw_wpat_init(const VekError* error, cb_read_t read, stt_file* file, int scale, stt_wpat** out);
void vek_dtw_wpat_exit(stt_wpat* set);
int vek_zuk_init(const VekError* error, cb_read_t read, stt_file* file, std::shared_ptr<stt_dico_find>& out);
int nnldtopo(const VekError* error, stt_nn* nn, stt_file* file, cb_read_t read);

stt_nn* nn_init(const VekError* error, const char* path, cb_open_t open, cb_close_t close, cb_read_t read);
stt_nn* nn_clone(const VekError* error, const stt_nn* source);
void nn_clone_destroy(stt_nn* clone);
int nn_exit(stt_nn* state);
inline int nnbrdico(const stt_nn* nn) { return nn->nb_dico; }
int nndimdic(const stt_nn* nn, int index, int* height, int* width);
// A dictionary of an array: its template size, type, turn and store.
int nn_fbt_dimdic(int index, const stt_dico* dicos, int* height, int* width);
int nn_fbt_dictype(int index, const stt_dico* dicos, int* type);
int nn_fbt_dicrotate(int index, const stt_dico* dicos, int* rotate);
stt_ocrdata* nn_fbt_dico(int index, const stt_dico* dicos);
int nn_fbt_clone(const VekError* error, int count, const stt_dico* source, stt_dico* destination);
// A standalone classifier table (single layout, four planes, no tree) into dicos from 0.
int nn_fbt_init(const VekError* error, int mode, const char* name, cb_open_t open, cb_close_t close, cb_read_t read,
                stt_dico* dicos, int* count);
inline int nn_get_dico_nwpat(const stt_nn* nn) { return nn->nb_wpat; }
int nn_get_dico_wpat(const stt_nn* nn, int index, stt_wpat** out);
// The word matcher's names for the same: the number of sets (-1 without a state), and set
// `index` (null and -1 when there is none).
inline int vek_dtw_get_dico_nwpat(const stt_nn* nn) { return nn ? nn->nb_wpat : -1; }
int vek_dtw_get_dico_wpat(const stt_nn* nn, int index, stt_wpat** out);
int nn_get_dico_find(const stt_nn* nn, stt_dico_find** out);
// The fixed-pitch reader's prototypes: their number, and prototype n (n below the number): its
// code, its bitmap (height rows of (width + 7) / 8 bytes, most significant bit leftmost, set =
// black), its height and width.
int vek_zuk_nb_pro(const stt_dico_find* find, int* count);
int vek_zuk_proto(const stt_dico_find* find, int n, uint16_t* code, const uint8_t** bitmap, int* height, int* width);
