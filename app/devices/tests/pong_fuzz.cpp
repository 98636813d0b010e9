// Discovery replies come from the network: any datagram must parse or be dropped cleanly.
#include "devices/Discovery.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    if (auto d = devices::parsePong(text, 0x3f1d, &reason))
        (void)devices::composePong(*d);
    return 0;
}
