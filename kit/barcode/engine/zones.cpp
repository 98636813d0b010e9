// Zone entries: a directory of blocks of 1024 entries, each detection zone with its results.
#include "engine.h"

#include <algorithm>
#include <new>

namespace qbc {
namespace {

ZoneResultBlock* new_result_block(int capacity)
{
    auto* block = new (std::nothrow) ZoneResultBlock;
    if (!block)
        return nullptr;
    block->capacity = uint16_t(capacity);
    if (block->capacity > 0) {
        block->records = new (std::nothrow) ZoneResult[block->capacity];
        if (!block->records) {
            delete block;
            return nullptr;
        }
    }
    return block;
}

void release_entry(ZoneEntry& e)
{
    destroy_zone_result(e.results);
    e = ZoneEntry{};
}

} // namespace

void destroy_zone_result(ZoneResultBlock* block)
{
    if (!block)
        return;
    if (block->records) {
        for (int i = 0; i < block->capacity; ++i)
            delete[] block->records[i].text;
        delete[] block->records;
    }
    delete block;
}

ZoneEntry* entry_at(dtct_handle* ctx, int index)
{
    if (!ctx->entries || index < 0 || index >= ctx->entries->count)
        return nullptr;
    ZoneEntry* block = ctx->entries->blocks[size_t(index / kEntriesPerBlock)];
    return block ? &block[index % kEntriesPerBlock] : nullptr;
}

static ZoneEntry* make_slot(dtct_handle* ctx, int* index)
{
    if (!ctx->entries) {
        ctx->entries = new (std::nothrow) EntryDirectory;
        if (!ctx->entries)
            return nullptr;
    }
    const int c = ctx->entries->count;
    if (c >= kMaxEntries)
        return nullptr;
    ZoneEntry*& block = ctx->entries->blocks[size_t(c / kEntriesPerBlock)];
    if (!block) {
        block = static_cast<ZoneEntry*>(::operator new(sizeof(ZoneEntry) * kEntriesPerBlock, std::nothrow));
        if (!block)
            return nullptr;
    }
    if (c >= ctx->entries->built) { // entries are handed out in order: c is the next one to build
        new (&block[c % kEntriesPerBlock]) ZoneEntry;
        ctx->entries->built = c + 1;
    }
    *index = c;
    return &block[c % kEntriesPerBlock];
}

int new_entry(dtct_handle* ctx, int capacity, int kind)
{
    int index = -1;
    ZoneEntry* e = make_slot(ctx, &index);
    if (!e)
        return kMemoryShort;
    ZoneResultBlock* block = new_result_block(capacity);
    if (!block)
        return kMemoryShort;
    *e = ZoneEntry{};
    e->kind = kind;
    e->results = block;
    ctx->entries->count = index + 1;
    return index;
}

ZoneEntry* fresh_zone(dtct_handle* ctx, int* index)
{
    int i = -1;
    ZoneEntry* e = make_slot(ctx, &i);
    if (!e)
        return nullptr;
    *e = ZoneEntry{};
    ctx->entries->count = i + 1;
    if (index)
        *index = i;
    return e;
}

void set_zone(dtct_handle* ctx, int index, int cx, int cy, int width, int height)
{
    set_asym_zone(ctx, index, cx, cy, width / 2, width / 2, height / 2, height / 2);
}

void set_asym_zone(dtct_handle* ctx, int index, int cx, int cy, int left, int right, int up, int down)
{
    if (ZoneEntry* e = entry_at(ctx, index)) {
        e->cx = int16_t(cx), e->cy = int16_t(cy);
        e->left = int16_t(left), e->right = int16_t(right), e->up = int16_t(up), e->down = int16_t(down);
    }
}

static void check_zone_coherence(ZoneEntry* e, int kind)
{
    if (e->kind == kind)
        return;
    if (e->kind == 1 || e->kind == 3) {
        if (e->results)
            e->remembered_capacity = e->results->capacity;
        destroy_zone_result(e->results);
        e->results = nullptr;
    }
    if ((kind == 1 || kind == 3) && e->remembered_capacity >= 0 && !e->results)
        e->results = new_result_block(e->remembered_capacity);
    e->kind = kind;
}

int set_zone_property(dtct_handle* ctx, int index, int kind, int value)
{
    if (kind < 1 || kind > 3)
        return kRefused;
    ZoneEntry* e = entry_at(ctx, index);
    if (!e)
        return kRefused;
    check_zone_coherence(e, kind);
    e->property = kind == 2 ? value : int16_t(value);
    return 0;
}

int destroy_later_entries(dtct_handle* ctx, int first)
{
    if (!ctx->entries || first < 0 || first >= kMaxEntries)
        return 0;
    EntryDirectory* dir = ctx->entries;
    for (int i = first; i < dir->count; ++i)
        if (ZoneEntry* block = dir->blocks[size_t(i / kEntriesPerBlock)])
            release_entry(block[i % kEntriesPerBlock]);
    if (first < dir->count)
        dir->count = first;
    const int keep_blocks = (first + kEntriesPerBlock - 1) / kEntriesPerBlock;
    for (size_t b = size_t(keep_blocks); b < dir->blocks.size(); ++b) {
        ZoneEntry* block = dir->blocks[b];
        if (!block)
            continue;
        const int from = int(b) * kEntriesPerBlock, to = std::min(dir->built, from + kEntriesPerBlock);
        for (int i = from; i < to; ++i)
            block[i - from].~ZoneEntry();
        ::operator delete(block);
        dir->blocks[b] = nullptr;
    }
    dir->built = std::min(dir->built, keep_blocks * kEntriesPerBlock);
    if (first == 0) {
        delete dir;
        ctx->entries = nullptr;
    }
    return 0;
}

int zone_number_of_results(dtct_handle* ctx, int index)
{
    ZoneEntry* e = entry_at(ctx, index);
    if (!e || (e->kind != 1 && e->kind != 3) || !e->results)
        return 0;
    return e->results->used;
}

int preload_detection_zone_results(dtct_handle* ctx, int index, int n, int kind, int column, int row)
{
    ZoneEntry* e = entry_at(ctx, index);
    if (!e || e->kind != 3 || !e->results || n < 0 || n >= e->results->capacity)
        return -1;
    ZoneResult& r = e->results->records[n];
    r.kind = uint16_t(kind);
    r.a = int16_t(column);
    r.b = int16_t(row);
    e->results->used = uint16_t(n + 1);
    return 0;
}

void get_detection_zone_results(dtct_handle* ctx, int index, int n, int* kind, int* column, int* row)
{
    ZoneEntry* e = entry_at(ctx, index);
    if (!e || (e->kind != 1 && e->kind != 3) || !e->results || n < 0 || n >= e->results->used) {
        *kind = -1, *column = 0, *row = 0;
        return;
    }
    const ZoneResult& r = e->results->records[n];
    *kind = r.kind, *column = r.a, *row = r.b;
}

bool push_zone_result(ZoneEntry* entry, const ZoneResult& result)
{
    if (!entry || !entry->results || entry->results->used >= entry->results->capacity)
        return false;
    ZoneResult& r = entry->results->records[entry->results->used++];
    delete[] r.text;
    r = result;
    return true;
}

int get_barcode_zone_results_4(dtct_handle* ctx, int index, int n, int* kind, uint32_t* text, int* length, int* x0,
                               int* y0, int* x1, int* y1, int* e, int* f)
{
    ZoneEntry* entry = entry_at(ctx, index);
    if (!entry || !entry->results || n < 0 || n >= entry->results->used) {
        *kind = -1;
        if (length)
            *length = 0;
        return -1;
    }
    const ZoneResult& r = entry->results->records[n];
    *kind = r.kind;
    if (r.kind != 13 && r.kind != 14 && r.kind != 21)
        return 0;
    *x0 = r.a, *y0 = r.b, *x1 = r.c, *y1 = r.d;
    if (e)
        *e = r.e;
    if (f)
        *f = r.f;
    if (r.kind == 21 && length) {
        const int count = std::min(*length, r.text_length);
        for (int i = 0; i < count; ++i)
            text[i] = r.text[i];
        *length = std::max(count, 0);
    }
    return 0;
}

} // namespace qbc
