// A classifier dictionary's prototype store: fixed-size prototype records (a 16-byte head and
// the plane set), the class table that maps code strings to classes, the chain that a charset
// restriction shortens, the prototype tree and the search's work arrays. The records and the
// tree's nodes are shared read-only between the copies of a store; the class table, the chain
// and the work arrays are each copy's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc/default_init.h"

class VekError;
struct stt_tree;

// A store of fixed-size records that grows by 128 records. Its records are its own bytes, or
// those of a decoded dictionary mapped read-only (`mapped`, kept open by `mapping`): no record
// is made in such a store until its growth has copied the records into its bytes.
struct stt_us {
    uint16_t size = 0;
    uint16_t capacity = 0;
    uint16_t count = 0;
    std::vector<uint8_t> bytes;
    size_t cursor = 0; // iteration position, in bytes
    const uint8_t* mapped = nullptr;
    std::shared_ptr<const void> mapping;

    const uint8_t* records() const { return mapped ? mapped : bytes.data(); }
};

constexpr int NN_US_GROWTH = 128;
constexpr int NN_PROTO_HEAD = 16;
constexpr int NN_MAX_CLASSES = 1500;
constexpr int NN_CODE_UNITS = 4;
constexpr int NN_MAX_PROTOTYPES = 32767;

std::shared_ptr<stt_us> nnusinit(const VekError* error, int capacity, int size);
int nnuscrea(stt_us* store, int* index);
stt_us* nnusreal(const VekError* error, stt_us* store);
int nnusnbpr(const stt_us* store, int* count);
// Iteration over the records: the cursor put on record 0, then moved on one record.
int nnusfrst(stt_us* store);
uint8_t* nnusnext(stt_us* store);
// A mapped store's records are only read through this pointer: a write follows a growth, which
// copies them first.
inline uint8_t* nnuspntr(stt_us* store, int index)
{
    return const_cast<uint8_t*>(store->records()) + size_t(index) * store->size;
}
inline const uint8_t* nnuspntr(const stt_us* store, int index) { return store->records() + size_t(index) * store->size; }

// The head of a prototype record.
struct nn_proto_head {
    uint32_t reserved = 0;
    int16_t klass = -1;
    uint16_t code[NN_CODE_UNITS] = {};
    uint8_t attr = 0;
    uint8_t reserved2 = 0;
};
static_assert(sizeof(nn_proto_head) == NN_PROTO_HEAD, "prototype head is 16 bytes");

struct stt_ocrdata {
    std::shared_ptr<stt_us> us;
    int words = 0; // 32-bit plane words of one record
    int16_t nb_class = 0;
    std::vector<uint16_t> class_code; // NN_MAX_CLASSES codes of NN_CODE_UNITS (nninipro)
    std::vector<uint32_t> class_best, class_acc, class_rank;
    // The classes a search gave a score (each at least once): only their entries of class_best
    // and class_acc are nonzero, and only they are cleared before the next search and ranked.
    std::vector<int16_t> class_touched;
    // Written up to their counts before they are read: a copy's are made with no values.
    common::WorkVector<int> cand, cand_dist;
    std::vector<uint16_t> next;
    int16_t first = -1;
    int16_t cursor = -1;
    std::shared_ptr<stt_tree> tree;
    int16_t tree_flag = 0;
    // Set while a search runs on this copy: the work arrays above belong to one search at a
    // time, so a second thread on the same copy is refused instead of racing.
    std::atomic<bool> busy{false};

    stt_ocrdata() = default;
    stt_ocrdata(const stt_ocrdata&) = delete;
    stt_ocrdata& operator=(const stt_ocrdata&) = delete;
};

// Holds a store's work arrays for one search; false when another search holds them.
class nn_store_claim {
public:
    explicit nn_store_claim(stt_ocrdata* store) : store_(store), owned_(!store->busy.exchange(true)) {}
    ~nn_store_claim()
    {
        if (owned_)
            store_->busy.store(false);
    }
    nn_store_claim(const nn_store_claim&) = delete;
    nn_store_claim& operator=(const nn_store_claim&) = delete;
    explicit operator bool() const { return owned_; }

private:
    stt_ocrdata* store_;
    bool owned_;
};

std::shared_ptr<stt_ocrdata> nninipro(const VekError* error, int capacity, int words);
int nnputpro(const VekError* error, stt_ocrdata* store, const uint32_t* planes, int words, const char16_t* code, uint8_t attr);
// The planes of prototype `index`, its code string (up to four units, zero-terminated when
// `code` holds five) and attribute; null for an index without a record.
const uint32_t* nngetpro(const VekError* error, const stt_ocrdata* store, int index, char16_t* code, uint8_t* attr);
const nn_proto_head* nnptrpro(const stt_ocrdata* store, int index);
int nnfstpro(stt_ocrdata* store);
const nn_proto_head* nnextpro(stt_ocrdata* store, int* index);
int nnnbrpro(const VekError* error, const stt_ocrdata* store, int* count);
int nnlistpro(const VekError* error, stt_ocrdata* store);
// After a prototype was appended to a chained store: the work arrays grown to the new counts and
// the prototype linked at the chain's end; 0, or -1.
int nnlistadd(const VekError* error, stt_ocrdata* store);
inline int nnnclass(const stt_ocrdata* store) { return store->nb_class; }
// Copies the class's code string (at most four units, then a zero) into `code`.
int nnsclass(const stt_ocrdata* store, int klass, char16_t* code);
void nnputree(stt_ocrdata* store, std::shared_ptr<stt_tree> tree);
inline std::shared_ptr<stt_tree> nngetree(const stt_ocrdata* store) { return store->tree; }
// A copy of the store for another reader: the prototypes shared, the chain, classes and tree
// (with its charset flags) its own. Its work arrays are made by its first search (a line's
// reading copies every store and searches a few).
std::shared_ptr<stt_ocrdata> nn_clone_pro(const VekError* error, const std::shared_ptr<stt_ocrdata>& source);
// The work arrays of a search (class scores, candidates) made to the store's counts where they
// are not, as on a copy before its first search; 0, or -1 out of memory.
int nn_search_room(const VekError* error, stt_ocrdata* store);
// Marks (flags non-null) or chains the prototypes whose codes are all allowed by the charset's
// allowed plane (10144 bytes); 0, or -1.
int nnchspro(const VekError* error, const uint8_t* charset, stt_ocrdata* store, uint8_t* flags);
// Every unit of the string allowed (an empty string is); -1 for a code outside the plane.
int nn_charset_all(const VekError* error, const uint8_t* plane, const char16_t* text);
