// The shape dictionary file: one library block (control record, prototype index and records,
// discrimination network) behind a head and a directory of block sizes, read and written only
// through the caller's callbacks.
#include "al_library.h"
#include "al_bytes.h"

#include "alloc/alloc_hooks.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace al;

namespace {

constexpr uint32_t MAGIC_SHAPES = 0x93578642;
constexpr uint32_t MAGIC_OTHER = 0x84689753;
constexpr int KIND_SHAPES = 1;
constexpr int READING = 1, WRITING = 2;
constexpr int HEAD_BYTES = 12;
// More directory entries than a block can have prototypes (16-bit capacity) plus its pieces is
// a damaged head, not a reason to allocate gigabytes.
constexpr int MAX_ENTRIES = 65536 + FIRST_RECORD;

constexpr int MSG_OPEN = 0x0189, MSG_READ = 0x018D, MSG_WRITE = 0x0191;
constexpr int CODE_OPEN = 0x0241, CODE_CTL_READ = 0x0279, CODE_INDEX_READ = 0x0289, CODE_NET_READ = 0x01DD,
              CODE_CTL_WRITE = 0x027D, CODE_INDEX_WRITE = 0x028D, CODE_NET_WRITE = 0x01E1, CODE_BLOCK_READ = 0x0245,
              CODE_BLOCK_WRITE = 0x0249, CODE_NOT_READ = 0x026D, CODE_NOT_ALLOCATED = 0x0259,
              CODE_PIECE_MISSING = 0x025D, CODE_NOT_WRITTEN = 0x0271, CODE_NO_MARKS = 0x01D9,
              CODE_LOAD = 0x02C1, CODE_SAVE = 0x02C5, CODE_CAPACITY = 0x0155, CODE_CTL_MISSING = 605,
              CODE_CTL_NOT_READ = 621, CODE_CTL_NOT_WRITTEN = 625;

void message(const VekError* error, int code, const char* text)
{
    if (error)
        error->logging(OWNER, SEVERITY, code, text);
}

} // namespace

struct stt_alfile {
    void* handle = nullptr;
    std::vector<uint32_t> directory; // two values an entry: reserved, size
    int32_t entry_count = 0;
    int32_t current = 0;
    int16_t kind = 0;
    int16_t direction = 0;
};

namespace {

stt_alfile* alfiopen(const VekError* error, al_open_t open, al_close_t close, al_read_t read, al_write_t write,
                     int kind, int direction, void* context, int* count)
{
    if ((kind != 1 && kind != 2) || (direction != READING && direction != WRITING))
        return nullptr;
    if ((direction == READING && !read) || (direction == WRITING && !write) || !open || !close)
        return nullptr;
    void* handle = open(static_cast<const char*>(context));
    if (!handle) {
        message(error, MSG_OPEN, "Fail to open shape dictionary.");
        return nullptr;
    }
    stt_alfile* file = new (std::nothrow) stt_alfile;
    if (!file) {
        close(handle);
        no_memory(error);
        return nullptr;
    }
    file->handle = handle;
    file->kind = int16_t(kind);
    file->direction = int16_t(direction);
    const uint32_t magic = kind == KIND_SHAPES ? MAGIC_SHAPES : MAGIC_OTHER;
    auto give_up = [&]() -> stt_alfile* {
        close(handle);
        delete file;
        return nullptr;
    };
    if (direction == READING) {
        uint8_t head[HEAD_BYTES];
        if (read(handle, head, HEAD_BYTES) != HEAD_BYTES) {
            message(error, MSG_READ, "Fail to read shape dictionary.");
            return give_up();
        }
        if (get32(head, 0) != magic)
            return give_up();
        const int32_t d = int32_t(get32(head, 8));
        if (d <= 0) {
            no_memory(error);
            return give_up();
        }
        if (d > MAX_ENTRIES) {
            message(error, MSG_READ, "Fail to read shape dictionary.");
            return give_up();
        }
        try {
            file->directory.assign(size_t(d) * 2, 0);
        } catch (const std::bad_alloc&) {
            no_memory(error);
            return give_up();
        }
        std::vector<uint8_t> bytes(size_t(d) * 8);
        if (read(handle, bytes.data(), int(bytes.size())) != int(bytes.size())) {
            message(error, MSG_READ, "Fail to read shape dictionary.");
            return give_up();
        }
        for (int i = 0; i < 2 * d; ++i)
            file->directory[size_t(i)] = get32(bytes.data(), 4 * i);
        file->entry_count = d;
        *count = d;
    } else {
        const int d = *count;
        if (d <= 0 || d > MAX_ENTRIES) {
            no_memory(error);
            return give_up();
        }
        file->directory.assign(size_t(d) * 2, 0);
        file->entry_count = d;
        uint8_t head[HEAD_BYTES];
        put32(head, 0, magic);
        put32(head, 4, 0);
        put32(head, 8, uint32_t(d));
        std::vector<uint8_t> zeros(size_t(d) * 8, 0);
        if (write(handle, head, HEAD_BYTES) != HEAD_BYTES
            || write(handle, zeros.data(), int(zeros.size())) != int(zeros.size())) {
            message(error, MSG_WRITE, "Fail to write shape dictionary.");
            return give_up();
        }
    }
    return file;
}

int alfisize(const stt_alfile* file, int* size)
{
    if (file->current < 0 || file->current >= file->entry_count)
        return -1;
    const uint32_t s = file->directory[size_t(file->current) * 2 + 1];
    if (s > uint32_t(MAX_PIECE))
        return -1;
    *size = int(s);
    return 0;
}

int alfiread(const VekError* error, al_read_t read, stt_alfile* file, void* buffer, int size)
{
    if (file->current >= file->entry_count || read(file->handle, buffer, size) != size) {
        message(error, MSG_READ, "Fail to read shape dictionary.");
        return -1;
    }
    ++file->current;
    return 0;
}

int alfiwrit(const VekError* error, al_write_t write, stt_alfile* file, const void* buffer, int size)
{
    if (file->current >= file->entry_count || write(file->handle, buffer, size) != size) {
        message(error, MSG_WRITE, "Fail to write shape dictionary.");
        return -1;
    }
    file->directory[size_t(file->current) * 2] = 0;
    file->directory[size_t(file->current) * 2 + 1] = uint32_t(size);
    ++file->current;
    return 0;
}

int alficlos(const VekError* error, al_close_t close, al_write_t write, al_rewind_t rewind, stt_alfile* file)
{
    int status = 0;
    if (file->direction == WRITING) {
        if (rewind)
            rewind(file->handle);
        uint8_t head[HEAD_BYTES];
        put32(head, 0, file->kind == KIND_SHAPES ? MAGIC_SHAPES : MAGIC_OTHER);
        put32(head, 4, 0);
        put32(head, 8, uint32_t(file->entry_count));
        std::vector<uint8_t> bytes(file->directory.size() * 4);
        for (size_t i = 0; i < file->directory.size(); ++i)
            put32(bytes.data(), int(4 * i), file->directory[i]);
        if (!rewind || write(file->handle, head, HEAD_BYTES) != HEAD_BYTES
            || write(file->handle, bytes.data(), int(bytes.size())) != int(bytes.size())) {
            message(error, MSG_WRITE, "Fail to write shape dictionary.");
            status = -1;
        }
    }
    close(file->handle);
    delete file;
    return status;
}

int aludload(const VekError* error, al_read_t read, stt_alfile* file, stt_aldico* table, int n)
{
    int size = 0;
    void* piece = aludlock(table, n);
    if (!piece || alfisize(file, &size) < 0)
        return -1;
    if (size > int16_t(aludsize(table, n)))
        return -1;
    if (alfiread(error, read, file, piece, size) < 0)
        return fail(error, CODE_BLOCK_READ);
    return 0;
}

int aludsave(const VekError* error, al_write_t write, stt_alfile* file, stt_aldico* table, int n, int size)
{
    const void* piece = aludlock(table, n);
    if (!piece || size < 0 || size > aludsize(table, n))
        return -1;
    if (alfiwrit(error, write, file, piece, size) < 0)
        return fail(error, CODE_BLOCK_WRITE);
    return 0;
}

// The block's control record replaced by the file's, which must be a whole record (a shorter
// one would leave the running record's tail behind it) that al_ctl_take accepts.
int load_control(const VekError* error, al_read_t read, stt_alfile* file, stt_al* shapes, int block, int byVersion)
{
    stt_ctl* ctl = alctlock(shapes, block);
    if (!ctl)
        return fail(error, CODE_CTL_MISSING);
    const stt_ctl running = *ctl;
    int size = 0;
    if (alfisize(file, &size) < 0 || size != int(sizeof(stt_ctl))
        || aludload(error, read, file, shapes->blocks[block], E_CTL) < 0) {
        *ctl = running;
        return fail(error, CODE_CTL_NOT_READ);
    }
    return al_ctl_take(error, ctl, &running, byVersion);
}

int alctload(const VekError* error, al_read_t read, stt_alfile* file, stt_al* shapes, int block)
{
    return load_control(error, read, file, shapes, block, 0);
}

int alctsave(const VekError* error, al_write_t write, stt_alfile* file, stt_al* shapes, int block)
{
    if (!alctlock(shapes, block)
        || aludsave(error, write, file, shapes->blocks[block], E_CTL, int(sizeof(stt_ctl))) < 0)
        return fail(error, CODE_CTL_NOT_WRITTEN);
    return 0;
}

int alusload(const VekError* error, al_read_t read, stt_alfile* file, stt_al* shapes, int n)
{
    stt_aldico* t = shapes->blocks[n];
    uint8_t* index = static_cast<uint8_t*>(aludlock(t, E_INDEX));
    if (!index)
        return fail(error, CODE_PIECE_MISSING);
    const uint16_t capacity = get16(index, 0);
    const uint32_t limit = get32(index, 8);
    const int indexSize = aludsize(t, E_INDEX);
    if (aludload(error, read, file, t, E_INDEX) < 0) {
        put16(index, 2, 0);
        return fail(error, CODE_NOT_READ);
    }
    put16(index, 0, capacity);
    put32(index, 8, limit);
    const int count = int16_t(get16(index, 2));
    if (count > capacity || 16 + 4 * count > indexSize) {
        put16(index, 2, 0);
        return -1;
    }
    if (count <= 0) {
        put16(index, 2, 0);
        return 0;
    }
    // Records are counted as they arrive, so a short file leaves only whole records behind.
    put16(index, 2, 0);
    for (int i = 0; i < count; ++i) {
        const int size = int16_t(get16(index, 16 + 4 * i));
        if (aludallo(error, t, FIRST_RECORD + i, size) < 0)
            return fail(error, CODE_NOT_ALLOCATED);
        if (aludload(error, read, file, t, FIRST_RECORD + i) < 0
            || al_record_check(static_cast<uint8_t*>(aludlock(t, FIRST_RECORD + i)), size) < 0) {
            aludfree(t, FIRST_RECORD + i);
            return fail(error, CODE_NOT_READ);
        }
        put16(index, 2, uint16_t(i + 1));
    }
    return 0;
}

int alussave(const VekError* error, al_write_t write, stt_alfile* file, stt_al* shapes, int n)
{
    stt_aldico* t = shapes->blocks[n];
    const uint8_t* index = static_cast<const uint8_t*>(aludlock(t, E_INDEX));
    if (!index)
        return fail(error, CODE_PIECE_MISSING);
    const int count = int16_t(get16(index, 2));
    if (aludsave(error, write, file, t, E_INDEX, 16 + 4 * count) < 0)
        return fail(error, CODE_NOT_WRITTEN);
    for (int i = 0; i < count; ++i)
        if (aludsave(error, write, file, t, FIRST_RECORD + i, int16_t(get16(index, 16 + 4 * i))) < 0)
            return fail(error, CODE_NOT_WRITTEN);
    return 0;
}

int aldnload(const VekError* error, al_read_t read, stt_alfile* file, stt_al* shapes, int n)
{
    stt_aldico* t = shapes->blocks[n];
    uint8_t* head = static_cast<uint8_t*>(aludlock(t, E_NET_HEAD));
    if (!head)
        return fail(error, CODE_PIECE_MISSING);
    const uint16_t capacity = get16(head, 10);
    if (aludload(error, read, file, t, E_NET_HEAD) < 0) {
        put16(head, 10, capacity);
        return fail(error, CODE_NOT_READ);
    }
    put16(head, 10, capacity);
    for (int e : { E_NET_TYPE, E_NET_A, E_NET_B, E_NET_ELSE, E_NET_THEN })
        if (aludload(error, read, file, t, e) < 0)
            return fail(error, CODE_NOT_READ);
    uint16_t* marks = static_cast<uint16_t*>(aludlock(t, E_NET_MARK));
    if (!marks)
        return fail(error, CODE_NO_MARKS);
    const int nodes = std::min<int>(get16(head, 0), aludsize(t, E_NET_MARK) / 2);
    std::memset(marks, 0, size_t(nodes) * 2);
    for (int e : { E_NET_LEAF, E_NET_PARENTS })
        if (aludload(error, read, file, t, e) < 0)
            return fail(error, CODE_NOT_READ);
    if (al_network_check(shapes, n) < 0)
        return fail(error, CODE_NOT_READ);
    return 0;
}

int aldnsave(const VekError* error, al_write_t write, stt_alfile* file, stt_al* shapes, int n)
{
    stt_aldico* t = shapes->blocks[n];
    const uint8_t* head = static_cast<const uint8_t*>(aludlock(t, E_NET_HEAD));
    if (!head)
        return fail(error, CODE_PIECE_MISSING);
    const int nodes = get16(head, 0);
    if (aludsave(error, write, file, t, E_NET_HEAD, 12) < 0)
        return fail(error, CODE_NOT_WRITTEN);
    for (int e : { E_NET_TYPE, E_NET_A, E_NET_B })
        if (aludsave(error, write, file, t, e, nodes + 1) < 0)
            return fail(error, CODE_NOT_WRITTEN);
    for (int e : { E_NET_ELSE, E_NET_THEN, E_NET_LEAF, E_NET_PARENTS })
        if (aludsave(error, write, file, t, e, 2 * nodes + 2) < 0)
            return fail(error, CODE_NOT_WRITTEN);
    return 0;
}

} // namespace

int allbload(const VekError* error, al_open_t open, al_close_t close, al_read_t read, stt_al* shapes, int n,
             void* context)
{
    if (!shapes || n < 0 || n >= MAX_BLOCKS || !shapes->blocks[n])
        return -1;
    int count = 0;
    if (alusnbpr(shapes, n, &count) < 0)
        return -1;
    if (count > 0)
        return 1;
    int entries = 0;
    stt_alfile* file = alfiopen(error, open, close, read, nullptr, KIND_SHAPES, READING, context, &entries);
    if (!file)
        return fail(error, CODE_OPEN);
    int code = 0;
    if (alctload(error, read, file, shapes, n) < 0)
        code = CODE_CTL_READ;
    else if (alusload(error, read, file, shapes, n) < 0)
        code = CODE_INDEX_READ;
    else if (aldnload(error, read, file, shapes, n) < 0)
        code = CODE_NET_READ;
    alficlos(error, close, nullptr, nullptr, file);
    if (code) {
        // A block read in part is no base library: it goes back to empty so the engine goes on
        // with what it had before.
        allbnew(nullptr, shapes, n);
        return fail(error, code);
    }
    return 0;
}

int allbsave(const VekError* error, al_open_t open, al_close_t close, al_write_t write, al_rewind_t rewind,
             stt_al* shapes, int n, void* context)
{
    int count = 0;
    if (!shapes || n < 0 || n >= MAX_BLOCKS || !shapes->blocks[n] || alusnbpr(shapes, n, &count) < 0)
        return -1;
    int entries = count + FIRST_RECORD;
    stt_alfile* file = alfiopen(error, open, close, nullptr, write, KIND_SHAPES, WRITING, context, &entries);
    if (!file)
        return fail(error, CODE_OPEN);
    int code = 0;
    if (alctsave(error, write, file, shapes, n) < 0) {
        code = CODE_CTL_WRITE;
    } else if (alussave(error, write, file, shapes, n) < 0) {
        code = CODE_INDEX_WRITE;
    } else if (aldnsave(error, write, file, shapes, n) < 0) {
        code = CODE_NET_WRITE;
    }
    const int closed = alficlos(error, close, write, rewind, file);
    if (code)
        return fail(error, code);
    return closed;
}

int alshload(const VekError* error, al_open_t open, al_close_t close, al_read_t read, stt_al* shapes, void* context)
{
    const int r = allbload(error, open, close, read, shapes, 0, context);
    if (r < 0)
        return fail(error, CODE_LOAD);
    return r;
}

int alshsave(const VekError* error, al_open_t open, al_close_t close, al_write_t write, al_rewind_t rewind,
             stt_al* shapes, void* context)
{
    if (allbsave(error, open, close, write, rewind, shapes, 0, context) < 0)
        return fail(error, CODE_SAVE);
    return 0;
}
