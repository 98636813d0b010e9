// Shape dictionary block records read from arbitrary bytes: the control record's load with its
// checks, then the strategies of both matchers on the record the block keeps.
#include "al_control.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace al;

namespace {

struct Input {
    const uint8_t* data;
    size_t size, at;
};

int read(void* f, void* buffer, int n)
{
    auto* in = static_cast<Input*>(f);
    const size_t k = n < 0 ? 0 : std::min(size_t(n), in->size - in->at);
    if (k)
        std::memcpy(buffer, in->data + in->at, k);
    in->at += k;
    return int(k);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes, when there are enough, are a parameter list for the block's own record.
    stt_ctl ctl{};
    uint16_t pairs[8] = {};
    const size_t listBytes = std::min<size_t>(size / 2, sizeof pairs);
    if (listBytes)
        std::memcpy(pairs, data, listBytes);
    alctlget_with(nullptr, &ctl, pairs, int(listBytes / 4));
    stt_aldata block;
    if (alctinit(nullptr, &block, &ctl) < 0)
        return 0;
    Input in{data + listBytes, size - listBytes, 0};
    alctload(nullptr, read, &in, &block);
    alctloa2(nullptr, read, &in, &block);
    for (int h : {0, 8, 17, 30, 300})
        for (int w : {0, 8, 13, 30, 300}) {
            stt_sgy s;
            alctlsgy(nullptr, &block, h, w, &s);
            tpctlsgy(nullptr, &block, h, w, &s);
        }
    int stamp = 0;
    alcstamp(nullptr, &block, &stamp);
    return 0;
}
