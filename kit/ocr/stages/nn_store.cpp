#include "nn_store.h"

#include "nn_dictionary.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int CODE_STORE = 49;
constexpr int CODE_NO_RECORD = 51;
constexpr int CODE_BAD_INDEX = 52;
constexpr int CODE_NO_COUNT = 53;
constexpr int CODE_NO_MEMORY = 147;
constexpr int CODE_CHARSET = 0x60;

void no_memory(const VekError* error)
{
    if (error)
        error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
}

nn_proto_head read_head(const uint8_t* record)
{
    nn_proto_head h;
    std::memcpy(&h, record, sizeof h);
    return h;
}

// Equal code strings of at most four units (a four-unit string has no terminator).
bool same_code(const uint16_t* a, const uint16_t* b)
{
    for (int i = 0; i < NN_CODE_UNITS; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

} // namespace

std::shared_ptr<stt_us> nnusinit(const VekError* error, int capacity, int size)
{
    if (capacity <= 0)
        capacity = NN_US_GROWTH;
    try {
        auto us = std::make_shared<stt_us>();
        us->size = uint16_t(size);
        us->capacity = uint16_t(capacity);
        us->bytes.assign(size_t(capacity) * size_t(size), 0);
        return us;
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
}

int nnuscrea(stt_us* us, int* index)
{
    if (us->count >= us->capacity || us->mapped)
        return -1;
    *index = us->count++;
    return 0;
}

stt_us* nnusreal(const VekError* error, stt_us* us)
{
    try {
        // A mapped store's records become its own before the first new one is written.
        if (us->mapped) {
            us->bytes.assign(size_t(us->capacity) * us->size, 0);
            std::memcpy(us->bytes.data(), us->mapped, size_t(us->count) * us->size);
            us->mapped = nullptr;
            us->mapping.reset();
            if (us->count < us->capacity)
                return us;
        }
        // Indices are 16-bit: the store stops short of wrapping its capacity.
        if (int(us->capacity) + NN_US_GROWTH > NN_MAX_PROTOTYPES + 1)
            return nullptr;
        us->capacity = uint16_t(us->capacity + NN_US_GROWTH);
        us->bytes.resize(size_t(us->capacity) * us->size, 0);
        return us;
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
}

int nnusnbpr(const stt_us* us, int* count)
{
    *count = us->count;
    return 0;
}

int nnusfrst(stt_us* us)
{
    us->cursor = 0;
    return 0;
}

uint8_t* nnusnext(stt_us* us)
{
    us->cursor += us->size;
    return const_cast<uint8_t*>(us->records()) + us->cursor;
}

std::shared_ptr<stt_ocrdata> nninipro(const VekError* error, int capacity, int words)
{
    std::shared_ptr<stt_ocrdata> store;
    try {
        store = std::make_shared<stt_ocrdata>();
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
    store->us = nnusinit(error, capacity, NN_PROTO_HEAD + 4 * words);
    if (!store->us) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_STORE);
        return nullptr;
    }
    store->words = words;
    try {
        store->class_code.assign(size_t(NN_MAX_CLASSES) * NN_CODE_UNITS, 0);
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
    return store;
}

int nnputpro(const VekError* error, stt_ocrdata* store, const uint32_t* planes, int words, const char16_t* code, uint8_t attr)
{
    if (!code)
        return -1;
    int index = 0;
    if (nnuscrea(store->us.get(), &index) != 0) {
        if (!nnusreal(error, store->us.get()) || nnuscrea(store->us.get(), &index) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NO_RECORD);
            return -1;
        }
    }
    nn_proto_head head;
    for (int i = 0; i < NN_CODE_UNITS && code[i]; ++i)
        head.code[i] = code[i];
    head.attr = attr;
    // Codes are unique among the classes, so the class of the record before (which a dictionary's
    // records of one character share, side by side) is the one the search from the first finds.
    const int16_t previous = index > 0 ? read_head(nnuspntr(store->us.get(), index - 1)).klass : int16_t(-1);
    int16_t klass = previous >= 0 && previous < store->nb_class
            && same_code(store->class_code.data() + size_t(previous) * NN_CODE_UNITS, head.code)
        ? previous
        : int16_t(-1);
    for (int c = 0; c < store->nb_class && klass < 0; ++c)
        if (same_code(store->class_code.data() + size_t(c) * NN_CODE_UNITS, head.code))
            klass = int16_t(c);
    if (klass < 0 && store->nb_class < NN_MAX_CLASSES) {
        klass = store->nb_class++;
        std::copy(head.code, head.code + NN_CODE_UNITS, store->class_code.begin() + ptrdiff_t(klass) * NN_CODE_UNITS);
    }
    head.klass = klass;
    uint8_t* record = nnuspntr(store->us.get(), index);
    std::memcpy(record, &head, sizeof head);
    std::memcpy(record + NN_PROTO_HEAD, planes, size_t(std::min(words, store->words)) * 4);
    return 0;
}

const nn_proto_head* nnptrpro(const stt_ocrdata* store, int index)
{
    if (index < 0 || index >= store->us->count)
        return nullptr;
    return reinterpret_cast<const nn_proto_head*>(nnuspntr(store->us.get(), index));
}

const uint32_t* nngetpro(const VekError* error, const stt_ocrdata* store, int index, char16_t* code, uint8_t* attr)
{
    if (index < 0 || index >= store->us->count) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_BAD_INDEX);
        return nullptr;
    }
    const uint8_t* record = nnuspntr(store->us.get(), index);
    const nn_proto_head head = read_head(record);
    if (code) {
        for (int i = 0; i < NN_CODE_UNITS; ++i)
            code[i] = char16_t(head.code[i]);
        code[NN_CODE_UNITS] = 0;
    }
    if (attr)
        *attr = head.attr;
    return reinterpret_cast<const uint32_t*>(record + NN_PROTO_HEAD);
}

int nnfstpro(stt_ocrdata* store)
{
    store->cursor = store->first;
    return 0;
}

const nn_proto_head* nnextpro(stt_ocrdata* store, int* index)
{
    if (store->cursor < 0)
        return nullptr;
    *index = store->cursor;
    const uint16_t next = store->next[size_t(store->cursor)];
    store->cursor = next == 0xFFFF ? int16_t(-1) : int16_t(next);
    return nnptrpro(store, *index);
}

int nnnbrpro(const VekError*, const stt_ocrdata* store, int* count)
{
    return nnusnbpr(store->us.get(), count);
}

int nnlistpro(const VekError* error, stt_ocrdata* store)
{
    int count = 0;
    if (nnnbrpro(error, store, &count) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NO_COUNT);
        return -1;
    }
    try {
        const size_t classes = size_t(store->nb_class);
        store->class_best.assign(classes, 0);
        store->class_acc.assign(4 * classes, 0);
        store->class_rank.assign(2 * classes, 0);
        store->class_touched.clear();
        store->cand.assign(2 * size_t(count) + 1, 0);
        store->cand_dist.assign(size_t(count), 0);
        store->next.assign(size_t(count), 0xFFFF);
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return -1;
    }
    for (int i = 0; i + 1 < count; ++i)
        store->next[size_t(i)] = uint16_t(i + 1);
    store->first = count > 0 ? 0 : -1;
    return 0;
}

int nnsclass(const stt_ocrdata* store, int klass, char16_t* code)
{
    if (store->class_code.empty() || klass < 0 || klass >= store->nb_class)
        return -1;
    if (!code)
        return 0;
    const uint16_t* slot = store->class_code.data() + size_t(klass) * NN_CODE_UNITS;
    int n = 0;
    while (n < NN_CODE_UNITS && slot[n]) {
        code[n] = char16_t(slot[n]);
        ++n;
    }
    code[n] = 0;
    return 0;
}

void nnputree(stt_ocrdata* store, std::shared_ptr<stt_tree> tree)
{
    store->tree = std::move(tree);
    store->tree_flag = store->tree ? 1 : 0;
}

std::shared_ptr<stt_ocrdata> nn_clone_pro(const VekError* error, const std::shared_ptr<stt_ocrdata>& source)
{
    try {
        auto copy = std::make_shared<stt_ocrdata>();
        copy->us = source->us;
        copy->words = source->words;
        copy->nb_class = source->nb_class;
        copy->class_code = source->class_code;
        copy->next = source->next;
        copy->first = source->first;
        copy->cursor = source->cursor;
        copy->tree = source->tree;
        copy->tree_flag = source->tree_flag;
        if (source->tree)
            copy->tree = std::make_shared<stt_tree>(*source->tree); // its own work arrays and flags
        return copy;
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
}

int nn_search_room(const VekError* error, stt_ocrdata* store)
{
    const size_t classes = size_t(std::max<int16_t>(store->nb_class, 0));
    const size_t count = store->us ? store->us->count : 0;
    try {
        // Scores all zero, no class touched: as a search leaves them once cleared.
        if (store->class_best.size() != classes || store->class_acc.size() != 4 * classes ||
            store->class_rank.size() != 2 * classes) {
            store->class_best.assign(classes, 0);
            store->class_acc.assign(4 * classes, 0);
            store->class_rank.assign(2 * classes, 0);
            store->class_touched.clear();
        }
        if (store->cand.size() != 2 * count + 1 || store->cand_dist.size() != count) {
            store->cand.resize(2 * count + 1);
            store->cand_dist.resize(count);
        }
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return -1;
    }
    return 0;
}

int nn_charset_all(const VekError* error, const uint8_t* plane, const char16_t* text)
{
    for (; *text; ++text) {
        if (*text >= NN_CHARSET_EXTENT) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_CHARSET);
            return -1;
        }
        if (!plane[*text])
            return 0;
    }
    return 1;
}

int nnchspro(const VekError* error, const uint8_t* charset, stt_ocrdata* store, uint8_t* flags)
{
    int count = 0;
    if (nnnbrpro(error, store, &count) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NO_COUNT);
        return -1;
    }
    store->first = -1;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        char16_t code[NN_CODE_UNITS + 1];
        if (!nngetpro(error, store, i, code, nullptr))
            return -1;
        const int in = nn_charset_all(error, charset, code);
        if (in < 0)
            return -1;
        if (!in)
            continue;
        if (flags) {
            flags[i] = 1;
            continue;
        }
        if (last < 0)
            store->first = int16_t(i);
        else
            store->next[size_t(last)] = uint16_t(i);
        store->next[size_t(i)] = 0xFFFF;
        last = i;
    }
    return 0;
}

int nnlistadd(const VekError* error, stt_ocrdata* store)
{
    int count = 0;
    nnnbrpro(error, store, &count);
    const size_t classes = size_t(store->nb_class);
    try {
        store->class_best.resize(classes, 0);
        store->class_acc.resize(4 * classes, 0);
        store->class_rank.resize(2 * classes, 0);
        store->cand.resize(2 * size_t(count) + 1, 0);
        store->cand_dist.resize(size_t(count), 0);
        store->next.resize(size_t(count), 0xFFFF);
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return -1;
    }
    const int added = count - 1;
    if (added < 0)
        return 0;
    if (store->first < 0) {
        store->first = int16_t(added);
        return 0;
    }
    int last = store->first;
    while (store->next[size_t(last)] != 0xFFFF && store->next[size_t(last)] != uint16_t(added))
        last = store->next[size_t(last)];
    if (last != added)
        store->next[size_t(last)] = uint16_t(added);
    return 0;
}
