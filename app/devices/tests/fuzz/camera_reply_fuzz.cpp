// The Wi-Fi camera's HTTP replies come from the network: any body reads as a model, a tagged
// value or a number, within the range of the reply's type.
#include "devices/KestalCOM.h"

#include <climits>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string model = devices::modelOf(reply);
    if (!model.empty() && model != "Halvy" && model != "Kestal")
        __builtin_trap();
    (void)devices::readLeadingInt(reply);
    for (uint32_t tag : {uint32_t(devices::kIdBrightness), uint32_t(devices::kIdFocus), uint32_t(devices::kIdRotate),
                         uint32_t(devices::kIdLamp), 0u, UINT32_MAX})
        (void)devices::readTaggedValue(reply, tag);
    return 0;
}
