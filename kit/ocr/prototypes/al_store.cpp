// The shape library's memory: entry tables, the key table, library blocks and the prototype
// store of each block.
#include "al_library.h"
#include "al_bytes.h"

#include "alloc/alloc_hooks.h"
#include "vek_logger.h"
#include "vek_run_records.h"

#include <atomic>
#include <cstring>

using namespace al;

namespace {

// Lookups under the library's shared lock record the keys they find, beside an adaptation that
// records its new key after its exclusive part: the key table's two counts only grow, and every
// access to them is atomic, so that the highest key seen wins whatever the order.
int32_t count_of(const int32_t& count)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(count)).load(std::memory_order_acquire);
}

void raise_count(int32_t& count, int32_t value)
{
    std::atomic_ref<int32_t> a(count);
    int32_t seen = a.load(std::memory_order_relaxed);
    while (seen < value && !a.compare_exchange_weak(seen, value, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

} // namespace

namespace al {

int fail(const VekError* error, int code)
{
    errorpath(error, OWNER, SEVERITY, code);
    return -1;
}

int no_memory(const VekError* error, int code)
{
    if (error)
        error->logging(OWNER, SEVERITY, code, "Cannot allocate memory.");
    return -1;
}

int no_realloc(const VekError* error)
{
    if (error)
        error->logging(OWNER, SEVERITY, 0x176, "Cannot reallocate memory.");
    return -1;
}

} // namespace al

namespace {

constexpr int CODE_NO_BLOCK0 = 0x0001;
constexpr int CODE_NO_KEYS = 0x02A5;
constexpr int CODE_BLOCK_NOT_FREED = 0x02C9;
constexpr int CODE_KEYS_NOT_FREED = 0x02B1;
constexpr int CODE_BLOCK0_NOT_CLEARED = 0x02BD;
constexpr int CODE_NO_PARAMETERS = 0x0011;
constexpr int CODE_NO_TABLE = 0x0255;
constexpr int CODE_PIECE_MISSING = 0x025D;
constexpr int CODE_CTL_NOT_STORED = 0x0275;
constexpr int CODE_NO_NETWORK = 0x0299;
constexpr int CODE_NO_INDEX = 0x0285;
constexpr int CODE_STORE_NOT_CLEARED = 0x0291;
constexpr int CODE_NETWORK_NOT_CLEARED = 0x02A1;
constexpr int CODE_TABLE_NOT_FREED = 0x0269;
constexpr int CODE_NOT_ALLOCATED = 0x0259;
constexpr int CODE_NOT_FREED = 0x0265;

bool isBlock(int n) { return n >= 0 && n < MAX_BLOCKS; }

stt_alkeys* keysOf(const stt_al* shapes)
{
    if (!shapes || !shapes->keys)
        return nullptr;
    return static_cast<stt_alkeys*>(aludlock(shapes->keys, 0));
}

uint8_t* indexOf(const stt_al* shapes, int n)
{
    if (!shapes || !isBlock(n) || !shapes->blocks[n])
        return nullptr;
    return static_cast<uint8_t*>(aludlock(shapes->blocks[n], E_INDEX));
}

} // namespace

// --- Entry tables ---

int aludinit(const VekError* error, int count, stt_aldico** out)
{
    *out = nullptr;
    if (count <= 0)
        return no_memory(error);
    const size_t bytes = sizeof(stt_aldico) + size_t(count) * sizeof(stt_aldico_entry);
    auto* table = static_cast<stt_aldico*>(malloc_with_hook(bytes));
    if (!table)
        return no_memory(error);
    std::memset(table, 0, bytes);
    table->count = count;
    *out = table;
    return 0;
}

int aludallo(const VekError* error, stt_aldico* table, int n, int size)
{
    if (!table || n < 0 || n >= table->count || table->entries()[n].used)
        return -1;
    // A piece's size is kept in 16 bits and compared signed when a file is read into it: a larger
    // piece would be recorded with a wrong size.
    if (size <= 0 || size > MAX_PIECE)
        return no_memory(error);
    void* data = malloc_with_hook(uint64_t(size));
    if (!data)
        return no_memory(error);
    std::memset(data, 0, size_t(size));
    stt_aldico_entry& e = table->entries()[n];
    e.data = data;
    e.size = uint16_t(size);
    e.used = 1;
    return 0;
}

int aludreal(const VekError* error, stt_aldico* table, int n, int size)
{
    if (!table || n < 0 || n >= table->count || !table->entries()[n].used)
        return -1;
    stt_aldico_entry& e = table->entries()[n];
    if (size <= 0 || size > MAX_PIECE || !e.data)
        return no_realloc(error);
    void* data = realloc_with_hook(e.data, uint64_t(size));
    if (!data)
        return no_realloc(error);
    e.data = data;
    e.size = uint16_t(size);
    return 0;
}

int aludfree(stt_aldico* table, int n)
{
    if (!table || n < 0 || n >= table->count || !table->entries()[n].used)
        return -1;
    stt_aldico_entry& e = table->entries()[n];
    free_with_hook(e.data);
    e = stt_aldico_entry { nullptr, 0, 0 };
    return 0;
}

int aludquit(const VekError*, stt_aldico* table)
{
    if (!table)
        return 0;
    for (int n = 0; n < table->count; ++n)
        if (table->entries()[n].used)
            free_with_hook(table->entries()[n].data);
    free_with_hook(table);
    return 0;
}

void* aludlock(stt_aldico* table, int n)
{
    if (!table || n < 0 || n >= table->count || !table->entries()[n].used)
        return nullptr;
    return table->entries()[n].data;
}

int aludsize(const stt_aldico* table, int n)
{
    if (!table || n < 0 || n >= table->count || !table->entries()[n].used)
        return -1;
    return table->entries()[n].size;
}

// --- Key table ---

int altxinit(const VekError* error, stt_al* shapes, int keysPerBlock)
{
    if (aludinit(error, 1, &shapes->keys) < 0)
        return fail(error, CODE_NO_TABLE);
    if (aludallo(error, shapes->keys, 0, int(sizeof(stt_alkeys))) < 0) {
        aludquit(error, shapes->keys);
        shapes->keys = nullptr;
        return fail(error, CODE_NOT_ALLOCATED);
    }
    stt_alkeys* k = keysOf(shapes);
    k->keys_per_block = keysPerBlock;
    k->key_count = 0;
    k->block_count = 1;
    return 0;
}

int altxnew(const VekError* error, stt_al* shapes)
{
    stt_alkeys* k = keysOf(shapes);
    if (!k)
        return fail(error, CODE_PIECE_MISSING);
    k->key_count = 0;
    k->block_count = 1;
    return 0;
}

int altxquit(const VekError* error, stt_al* shapes)
{
    if (!shapes || !shapes->keys)
        return fail(error, CODE_TABLE_NOT_FREED);
    aludquit(error, shapes->keys);
    shapes->keys = nullptr;
    return 0;
}

int altxdico(const VekError* error, const stt_al* shapes, int* blockCount)
{
    const stt_alkeys* k = keysOf(shapes);
    if (!k)
        return fail(error, CODE_PIECE_MISSING);
    *blockCount = count_of(k->block_count);
    return 0;
}

int altxdica(const VekError* error, stt_al* shapes)
{
    stt_alkeys* k = keysOf(shapes);
    if (!k)
        return fail(error, CODE_PIECE_MISSING);
    std::atomic_ref<int32_t>(k->block_count).fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

int altxnkey(const stt_al* shapes, int* keyCount)
{
    const stt_alkeys* k = keysOf(shapes);
    if (!k)
        return -1;
    *keyCount = count_of(k->key_count);
    return 0;
}

int altxseek(const VekError* error, stt_al* shapes, int block, int index, int* key)
{
    stt_alkeys* k = keysOf(shapes);
    if (!k)
        return fail(error, CODE_PIECE_MISSING);
    *key = block * k->keys_per_block + index;
    raise_count(k->key_count, *key + 1);
    raise_count(k->block_count, block + 1);
    return 0;
}

int altxread(const stt_al* shapes, int key, int* block, int* index)
{
    const stt_alkeys* k = keysOf(shapes);
    if (!k || k->keys_per_block <= 0)
        return -1;
    *block = key / k->keys_per_block;
    *index = key % k->keys_per_block;
    return 0;
}

// --- Prototype store ---

int alusinit(const VekError* error, stt_al* shapes, int n, int capacity, int sizeLimit)
{
    if (!shapes || !isBlock(n) || !shapes->blocks[n])
        return -1;
    if (capacity <= 0 || aludallo(error, shapes->blocks[n], E_INDEX, 16 + 4 * capacity) < 0)
        return fail(error, CODE_NOT_ALLOCATED);
    uint8_t* index = indexOf(shapes, n);
    put16(index, 0, uint16_t(capacity));
    put16(index, 2, 0);
    put32(index, 8, uint32_t(sizeLimit));
    put32(index, 12, 0);
    return 0;
}

int aluscrea(const VekError* error, stt_al* shapes, int n, int size, int* index)
{
    uint8_t* table = indexOf(shapes, n);
    if (!table)
        return -1;
    const int capacity = get16(table, 0);
    const int count = int16_t(get16(table, 2));
    if (count >= capacity || count < 0)
        return -1;
    if (aludallo(error, shapes->blocks[n], FIRST_RECORD + count, size) < 0)
        return fail(error, CODE_NOT_ALLOCATED);
    put16(table, 16 + 4 * count, uint16_t(size));
    put16(table, 2, uint16_t(count + 1));
    put32(table, 12, get32(table, 12) + uint32_t(size));
    *index = count;
    return 0;
}

int alusnbpr(const stt_al* shapes, int n, int* count)
{
    const uint8_t* table = indexOf(shapes, n);
    if (!table)
        return -1;
    *count = int16_t(get16(table, 2));
    return 0;
}

int alusmaxn(const stt_al* shapes, int n, int* capacity)
{
    const uint8_t* table = indexOf(shapes, n);
    if (!table)
        return -1;
    *capacity = get16(table, 0);
    return 0;
}

int alusfull(const stt_al* shapes, int n)
{
    int count = 0, capacity = 0;
    if (alusnbpr(shapes, n, &count) < 0 || alusmaxn(shapes, n, &capacity) < 0)
        return -1;
    return count >= capacity ? 1 : 0;
}

int alusnext(const stt_al* shapes, int n, int* index)
{
    const int full = alusfull(shapes, n);
    if (full < 0)
        return -1;
    if (full) {
        *index = -1;
        return 0;
    }
    return alusnbpr(shapes, n, index);
}

int alussize(const stt_al* shapes, int n, int i)
{
    const uint8_t* table = indexOf(shapes, n);
    if (!table || i < 0 || i >= get16(table, 0))
        return -1;
    return int16_t(get16(table, 16 + 4 * i));
}

uint8_t* aluslock(stt_al* shapes, int n, int i)
{
    if (!shapes || !isBlock(n) || !shapes->blocks[n] || i < 0)
        return nullptr;
    return static_cast<uint8_t*>(aludlock(shapes->blocks[n], FIRST_RECORD + i));
}

int alusnew(const VekError* error, stt_al* shapes, int n)
{
    uint8_t* table = indexOf(shapes, n);
    if (!table)
        return -1;
    const int count = int16_t(get16(table, 2));
    put32(table, 12, 0);
    put16(table, 2, 0);
    for (int i = 0; i < count; ++i)
        if (aludfree(shapes->blocks[n], FIRST_RECORD + i) < 0)
            return fail(error, CODE_NOT_FREED);
    return 0;
}

// --- Blocks ---

int allbinit(const VekError* error, stt_al* shapes, int n)
{
    if (!shapes || !isBlock(n))
        return -1;
    stt_ctl ctl;
    if (alctlget(error, shapes, n, &ctl) < 0)
        return fail(error, CODE_NO_PARAMETERS);
    stt_aldico* table = nullptr;
    if (aludinit(error, ctl.capacity1 + FIRST_RECORD, &table) < 0)
        return fail(error, CODE_NO_TABLE);
    shapes->blocks[n] = table;
    int code = 0;
    if (alctinit(error, shapes, n, &ctl) < 0)
        code = CODE_CTL_NOT_STORED;
    else if (aldninit(error, shapes, n, ctl.capacity3) < 0)
        code = CODE_NO_NETWORK;
    else if (alusinit(error, shapes, n, ctl.capacity1, ctl.capacity2) < 0)
        code = CODE_NO_INDEX;
    if (code) {
        aludquit(error, table);
        shapes->blocks[n] = nullptr;
        return fail(error, code);
    }
    return 0;
}

int allbquit(const VekError* error, stt_al* shapes, int n)
{
    if (!shapes || !isBlock(n) || !shapes->blocks[n])
        return fail(error, CODE_TABLE_NOT_FREED);
    aludquit(error, shapes->blocks[n]);
    shapes->blocks[n] = nullptr;
    return 0;
}

int allbnew(const VekError* error, stt_al* shapes, int n)
{
    stt_ctl ctl;
    if (alctlget(error, shapes, n, &ctl) < 0)
        return fail(error, CODE_NO_PARAMETERS);
    if (alctnew(error, shapes, n, &ctl) < 0)
        return fail(error, CODE_CTL_NOT_STORED);
    if (alusnew(error, shapes, n) < 0)
        return fail(error, CODE_STORE_NOT_CLEARED);
    if (aldnnew(error, shapes, n) < 0)
        return fail(error, CODE_NETWORK_NOT_CLEARED);
    return 0;
}

int allbsize(const VekError*, stt_al* shapes, int n, int* capacity) { return alusmaxn(shapes, n, capacity); }

// --- Whole library ---

stt_al* alshinit(const VekError* error)
{
    auto* shapes = static_cast<stt_al*>(malloc_with_hook(sizeof(stt_al)));
    if (!shapes) {
        no_memory(error);
        return nullptr;
    }
    std::memset(shapes, 0, sizeof(stt_al));
    int capacity = 0;
    if (allbinit(error, shapes, 0) < 0 || allbsize(error, shapes, 0, &capacity) < 0) {
        if (shapes->blocks[0])
            allbquit(error, shapes, 0);
        free_with_hook(shapes);
        fail(error, CODE_NO_BLOCK0);
        return nullptr;
    }
    if (altxinit(error, shapes, capacity) < 0) {
        allbquit(error, shapes, 0);
        free_with_hook(shapes);
        fail(error, CODE_NO_KEYS);
        return nullptr;
    }
    return shapes;
}

void alshquit(const VekError* error, stt_al* shapes)
{
    if (!shapes)
        return;
    // Every live block goes, also those beyond the count (a failed adaptation may have made one).
    for (int n = 0; n < MAX_BLOCKS; ++n)
        if (shapes->blocks[n] && allbquit(error, shapes, n) < 0)
            fail(error, CODE_BLOCK_NOT_FREED);
    if (shapes->keys && altxquit(error, shapes) < 0)
        fail(error, CODE_KEYS_NOT_FREED);
    free_with_hook(shapes);
}

int alshnew(const VekError* error, stt_al* shapes)
{
    if (allbnew(error, shapes, 0) < 0)
        return fail(error, CODE_BLOCK0_NOT_CLEARED);
    return 0;
}

int alpglbadd(const VekError* error, stt_al* shapes)
{
    int count = 0;
    if (altxdico(error, shapes, &count) < 0)
        return -1;
    if (count != 1)
        return 0;
    if (al_fresh_block(error, shapes, 1) < 0)
        return -1;
    return altxdica(error, shapes);
}

int al_fresh_block(const VekError* error, stt_al* shapes, int n)
{
    if (!shapes || !isBlock(n))
        return -1;
    // A block left from an earlier page is emptied rather than made again over itself.
    if (shapes->blocks[n])
        return allbnew(error, shapes, n);
    return allbinit(error, shapes, n);
}

int alpginit(const VekError* error, stt_segocr* context)
{
    if (!context)
        return -1;
    stt_al* shapes = context->shapes;
    if (!shapes)
        return 0;
    for (int n = 1; n < MAX_BLOCKS; ++n)
        if (shapes->blocks[n] && allbquit(error, shapes, n) < 0)
            return fail(error, CODE_BLOCK_NOT_FREED);
    alinipro(error, shapes, 0);
    if (altxnew(error, shapes) < 0)
        return fail(error, CODE_NO_KEYS);
    return 0;
}

void alpgquit(const VekError*, stt_segocr*) {}
