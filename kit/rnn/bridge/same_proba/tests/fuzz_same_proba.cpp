// Feeds arbitrary bytes to the same-probability table readers (XML with FUZZ_XML, else binary);
// anything but success or a common::BasicException with the read code is a bug. A table that
// loads must answer lookups of its own keys.
#include "same_proba.h"
#include "serial/Load.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef FUZZ_XML
    const bool xml = true;
#else
    const bool xml = false;
#endif
    ocr::SameProba table;
    try {
        table.load_from_memory(data, size, xml);
    } catch (const common::BasicException& e) {
        if (e.code() != zelk_serialization::LOAD_READ_FAILED)
            std::abort();
        return 0;
    }
    for (const auto& entry : table.table().values) {
        table.get_list_same_proba_character(entry.first);
        table.normalize(std::wstring(1, entry.first.code));
    }
    return 0;
}
