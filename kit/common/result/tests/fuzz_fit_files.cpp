// Fit files from untrusted bytes: every form and class must end in a value or an error, never
// in a read past the input, a crash or an unbounded allocation.
#include "result/function_fits.h"
#include "serial/Load.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class T>
void try_load(const uint8_t* data, size_t size, const char* root, zelk_serialization::DocumentForm form)
{
    T object;
    try {
        common::FileReadBuffer buffer(data, size);
        zelk_serialization::load_from_buffer(object, root, buffer, form);
    } catch (...) {
        return;
    }
    if constexpr (std::is_same_v<T, common::FastPowerFunction>) {
        // Tables are trusted only as far as they reach.
        for (double t : {0.0, 1.0, 17.0, 1000.0, 123456.0})
            (void)object(t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef FUZZ_XML
    constexpr auto form = zelk_serialization::DocumentForm::Xml;
#else
    constexpr auto form = zelk_serialization::DocumentForm::Binary;
#endif
    try_load<common::FastPowerFunction>(data, size, "fastPowerFunction", form);
    try_load<common::ExponentialFunction>(data, size, "exponential_function", form);
    return 0;
}
