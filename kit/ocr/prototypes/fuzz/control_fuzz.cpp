// Block control records from arbitrary bytes: a parameter list applied to the block's record,
// a stored record taken in its place with its checks, then the strategies of both matchers and
// the stamp on the record the block keeps.
#include "al_library.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static stt_al* shapes = alshinit(nullptr);
    if (!shapes || allbnew(nullptr, shapes, 0) < 0)
        return 0;
    stt_ctl* running = alctlock(shapes, 0);
    if (!running)
        return 0;
    stt_parm list{};
    const size_t listBytes = std::min(size, sizeof list.pairs);
    std::memcpy(list.pairs, data, listBytes);
    al_ctl_apply(running, list.pairs, int(listBytes / 4));
    stt_ctl loaded = *running;
    const size_t recordBytes = std::min(size - listBytes, sizeof loaded);
    std::memcpy(&loaded, data + listBytes, recordBytes);
    const stt_ctl before = *running;
    al_ctl_take(nullptr, &loaded, &before, int(size & 1));
    *running = loaded;
    for (int h : { 0, 8, 17, 30, 300 })
        for (int w : { 0, 8, 13, 30, 300 }) {
            al_strategy s;
            alctlsgy(nullptr, shapes, 0, h, w, &s);
            tpctlsgy(nullptr, shapes, 0, h, w, &s);
        }
    int stamp = 0;
    alcstamp(nullptr, shapes, 0, &stamp);
    return 0;
}
