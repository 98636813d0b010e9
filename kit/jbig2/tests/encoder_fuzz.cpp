// The encoder's entry takes a page from its caller: any bitmap, size, row pitch and setting, in
// generic and in symbol mode, stand-alone or embedded, must encode or fail cleanly, touching
// only the page's bytes and returning every host block it took.
#include "test_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Input layout: settings (1 byte), quality (1 byte), width and height (1 byte each, plus one),
// row padding (1 byte), then the page's bits (zero-filled when the input runs short).
constexpr size_t kHeaderBytes = 5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const uint8_t settings = data[0];
    const uint32_t width = uint32_t(data[2]) + 1, height = uint32_t(data[3]) + 1;
    const uint32_t stride = (width + 7) / 8 + data[4] % 8;
    // The page in a block of exactly its size, so that reading past it is caught.
    std::vector<uint8_t> page(size_t(stride) * height);
    std::memcpy(page.data(), data + kHeaderBytes, std::min(page.size(), size - kHeaderBytes));
    {
        jbig2test::EncoderFixture f;
        if (!f.encoder)
            __builtin_trap();
        f.config.lossy = settings & 8;
        f.config.remove_instances = !(settings & 16);
        zelk_jbig2_enc_set_compression_mode(f.encoder, settings & 1);
        zelk_jbig2_enc_set_output_mode(f.encoder, (settings >> 1) & 1);
        zelk_jbig2_enc_set_param_quality_factor(f.encoder, int8_t(data[1]));
        for (int pass = 0; pass < 2; ++pass) { // the second page reuses the encoder's state
            zelk_jbig2_handle handle = 0;
            uint32_t bytes = 0;
            const int32_t rc = zelk_jbig2_enc_img_compress_bw(f.encoder, height, width, stride, 300, (settings >> 2) & 1,
                                                              page.data(), &handle, &bytes);
            if (rc == ZELK_JBIG2_OK && (!handle || !bytes))
                __builtin_trap(); // success without data
            if (handle)
                f.memory.release(handle);
        }
        zelk_jbig2_enc_destroy(f.encoder);
        f.encoder = nullptr;
        if (f.memory.liveBlocks() != 0 || f.memory.bad_call)
            __builtin_trap(); // a host block kept, or a call on a handle the host never gave
    }
    return 0;
}
