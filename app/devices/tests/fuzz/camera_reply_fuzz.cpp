// The Wi-Fi camera's HTTP replies come from the network: any body reads as a model, a tagged
// value or a number, within the range of the reply's type; any bytes read as a whole HTTP reply
// (at once, in two parts, byte by byte) read the same and stay within the reader's limits.
#include "devices/CameraHttp.h"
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

    constexpr size_t kBody = 4096, kHeader = 1024; // small limits, so that inputs reach them
    devices::HttpReplyReader whole(kBody, kHeader), split(kBody, kHeader), bytes(kBody, kHeader);
    whole.feed(reply.data(), reply.size());
    whole.closed();
    const size_t half = size / 2;
    split.feed(reply.data(), half);
    split.feed(reply.data() + half, size - half);
    split.closed();
    for (char c : reply)
        bytes.feed(&c, 1);
    bytes.closed();
    // However the bytes arrive, the reply reads the same.
    if (whole.body().size() > kBody || whole.state() != split.state() || whole.body() != split.body() ||
        whole.state() != bytes.state() || whole.body() != bytes.body())
        __builtin_trap();
    return 0;
}
