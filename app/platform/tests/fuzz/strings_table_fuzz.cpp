// Translation tables are files users edit: a malformed one is refused and leaves the table
// as it was, a well-formed one loads, and neither crashes nor hangs.
#include "platform/LocalizedStrings.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::LocalizedStrings table;
    table.set("\x01kept", "kept");
    std::string error;
    const bool loaded = table.loadText(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!loaded && (error.empty() || table.lookup("\x01kept") != "kept"))
        __builtin_trap(); // refused without a reason, or refused after changing the table
    return 0;
}
