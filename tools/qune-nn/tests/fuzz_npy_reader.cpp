// The .npy reader on untrusted bytes: any header or data must come back as an array or as a
// refusal, never a crash nor memory taken for data the bytes do not hold.
#include "npy.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const qune_nn::NpyArray a = qune_nn::read_npy(in, "input");
        size_t count = 1;
        for (int d : a.shape)
            count *= size_t(d);
        if (count != a.values.size())
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
