#include "nn_file.h"

#include "vek_logger.h"

#include <cstring>
#include <new>

stt_file* nnfbopen(const VekError* error, const char* name, cb_open_t open, std::shared_ptr<stt_file>& out)
{
    try {
        out = std::make_shared<stt_file>();
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return nullptr;
    }
    out->handle = open ? open(name) : nullptr;
    return out->handle ? out.get() : nullptr;
}

namespace {

// Copies what the buffer still holds of `length` bytes into `dst` (`have` of them); true when
// that was all of them.
bool from_buffer(stt_file* f, unsigned char* dst, int length, int& have)
{
    if (f->pos + length <= f->filled) {
        std::memcpy(dst, f->buf + f->pos, size_t(length));
        f->pos = int16_t(f->pos + length);
        return true;
    }
    have = f->filled - f->pos;
    if (have > 0)
        std::memcpy(dst, f->buf + f->pos, size_t(have));
    return false;
}

} // namespace

int nnfbread(stt_file* f, void* destination, int length, cb_read_t read)
{
    if (!f || length < 0 || (length > 0 && !destination))
        return -1;
    auto* dst = static_cast<unsigned char*>(destination);
    int have = 0;
    if (from_buffer(f, dst, length, have))
        return length;
    int got = read ? read(f->handle, f->buf, NN_FILE_BUFFER) : -1;
    // A callback that claims more than it was asked for would make the buffer lie.
    if (got < 0 || got > NN_FILE_BUFFER)
        got = 0;
    f->filled = int16_t(got);
    f->pos = 0;
    int need = length - have;
    if (need > f->filled)
        return -1;
    std::memcpy(dst + have, f->buf, size_t(need));
    f->pos = int16_t(need);
    return length;
}

int nnfbrea2(stt_file* f, void* destination, int length, cb_read_t read)
{
    if (!f || length < 0 || (length > 0 && !destination))
        return -1;
    auto* dst = static_cast<unsigned char*>(destination);
    int have = 0;
    if (from_buffer(f, dst, length, have))
        return length;
    f->pos = 0;
    f->filled = 0;
    int missing = length - have;
    int got = read ? read(f->handle, dst + have, missing) : -1;
    return got == missing ? length : -1;
}

void nnfbclos(stt_file* f, cb_close_t close)
{
    if (f && close)
        close(f->handle);
}
