// The encoder object and its settings, the compress entry point and the handle helper.
#include "jbig2_parts.h"

#include <cstring>

extern "C" {

uint64_t zelk_jbig2_parameters = 0;

namespace {
constexpr int32_t DEFAULT_QUALITY = 75;
}

zelk_jbig2_enc* zelk_jbig2_enc_create(void* user, zelk_jbig2_alloc_fn alloc, zelk_jbig2_free_fn free_fn,
                                      zelk_jbig2_realloc_fn realloc_fn, zelk_jbig2_lock_fn lock,
                                      zelk_jbig2_unlock_fn unlock, void* context1, void* context2, void* context3,
                                      const classifier_operations* operations)
{
    if (!alloc || !free_fn || !realloc_fn || !lock || !unlock)
        return nullptr;
    const zelk_jbig2_handle handle = alloc(user, sizeof(zelk_jbig2_enc));
    if (!handle)
        return nullptr;
    auto* e = static_cast<zelk_jbig2_enc*>(lock(user, handle));
    std::memset(e, 0, sizeof *e);
    e->own_handle = handle;
    e->host = {user, alloc, free_fn, realloc_fn, lock, unlock, context1, context2, context3};
    if (operations)
        e->operations = *operations;
    e->compression_mode = 1;
    e->output_mode = 0;
    e->quality_factor = DEFAULT_QUALITY;
    return e;
}

void zelk_jbig2_reset(zelk_jbig2_enc* encoder)
{
    if (!encoder)
        return;
    encoder->compression_mode = 1;
    encoder->output_mode = 0;
    encoder->quality_factor = DEFAULT_QUALITY;
}

void zelk_jbig2_enc_destroy(zelk_jbig2_enc* encoder)
{
    if (!encoder)
        return;
    const host_interface host = encoder->host;
    const zelk_jbig2_handle handle = encoder->own_handle;
    host.unlock(host.user, handle);
    host.free(host.user, handle);
}

void zelk_jbig2_enc_set_compression_mode(zelk_jbig2_enc* encoder, uint8_t mode)
{
    if (!encoder)
        return;
    encoder->compression_mode = mode;
    encoder->quality_factor = DEFAULT_QUALITY;
}

void zelk_jbig2_enc_set_output_mode(zelk_jbig2_enc* encoder, uint8_t mode)
{
    if (encoder)
        encoder->output_mode = mode;
}

int32_t zelk_jbig2_enc_set_param_quality_factor(zelk_jbig2_enc* encoder, int32_t quality)
{
    if (!encoder || encoder->compression_mode != 1 || uint32_t(quality) > 255)
        return 1;
    encoder->quality_factor = quality;
    return 0;
}

int32_t zelk_jbig2_enc_img_compress_bw(zelk_jbig2_enc* encoder, uint32_t height, uint32_t width,
                                       uint32_t bytes_per_line, uint32_t resolution, uint8_t black_is_one,
                                       const uint8_t* pixels, zelk_jbig2_handle* out_handle, uint32_t* out_size)
{
    if (!encoder || !out_handle || !out_size || !pixels)
        return ZELK_JBIG2_NO_MEMORY;
    const int embedded = encoder->output_mode == 1;
    const zelk_jbig2_handle given = *out_handle;
    const int32_t rc =
        encoder->compression_mode == 0
            ? encoder_encode_generic_mode(&encoder->host, height, width, bytes_per_line, resolution, black_is_one,
                                          pixels, embedded, out_handle, out_size)
            : encoder_encode_symbol_mode(&encoder->host, height, width, bytes_per_line, resolution, black_is_one,
                                         pixels, embedded, encoder->quality_factor, out_handle, out_size,
                                         &encoder->operations);
    if (rc != ZELK_JBIG2_OK) {
        // A half-written output the caller never asked to keep would be lost to it: released.
        if (!given && *out_handle) {
            encoder->host.free(encoder->host.user, *out_handle);
            *out_handle = 0;
        }
        *out_size = 0;
    }
    return rc;
}

int32_t zelk_jbig2_append_to_handle(zelk_jbig2_handle* handle, uint32_t* size, const void* bytes, uint32_t length,
                                    const host_interface* host)
{
    const uint64_t new_size = uint64_t(*size) + length;
    if (new_size > 0xFFFFFFFFu)
        return ZELK_JBIG2_NO_MEMORY;
    *handle = *handle ? host->realloc(host->user, *handle, uint32_t(new_size)) : host->alloc(host->user, uint32_t(new_size));
    if (!*handle)
        return ZELK_JBIG2_NO_MEMORY;
    auto* p = static_cast<uint8_t*>(host->lock(host->user, *handle));
    std::memcpy(p + *size, bytes, length);
    host->unlock(host->user, *handle);
    *size = uint32_t(new_size);
    return ZELK_JBIG2_OK;
}

} // extern "C"
