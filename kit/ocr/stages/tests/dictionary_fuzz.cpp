// Any bytes as an OCR dictionary container: the loader must refuse or load, never crash,
// hang or leak; whatever loads is read as the classifier reads it: its trees searched, its
// topology and accent positions scored, characters read by every road.
#include "read_as_classifier.h"

#include <algorithm>
#include <cstring>

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

Memory* g_memory = nullptr;

void* open(const char*) { return g_memory; }
int close(void*) { return 0; }
int read(void* h, void* buffer, int count)
{
    auto* m = static_cast<Memory*>(h);
    size_t n = std::min(size_t(count), m->size - m->pos);
    if (n)
        std::memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return int(n);
}
int quiet(void*, int, int, int, const char*) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Memory m{data, size, 0};
    g_memory = &m;
    VekError error(std::make_shared<VekLogger_from_functor_5>(quiet, nullptr, 120, 0, 3));
    stt_nn* nn = nn_init(&error, "fuzz", open, close, read);
    if (nn) {
        fuzz_read::read_word_patterns(nn);
        fuzz_read::read_as_the_classifier(error, nn);
        nn_exit(nn);
    }
    g_memory = nullptr;
    return 0;
}
