#include "core/ColorArchive.h"

#include "platform/PropertyList.h"

#include <cmath>
#include <string>

using platform::PValue;

std::vector<uint8_t> archiveColor(uint32_t argb)
{
    auto channel = [&](int shift) { return double((argb >> shift) & 0xFF) / 255.0; };
    PValue d = PValue::dict();
    d.set("Red", channel(16));
    d.set("Green", channel(8));
    d.set("Blue", channel(0));
    d.set("Alpha", channel(24));
    const std::string xml = platform::toXml(d);
    return std::vector<uint8_t>(xml.begin(), xml.end());
}

std::optional<uint32_t> unarchiveColor(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return std::nullopt;
    auto parsed = platform::parsePropertyList(std::string(data.begin(), data.end()));
    auto* d = std::get_if<PValue>(&parsed);
    if (!d || !d->isDict())
        return std::nullopt;
    uint32_t argb = 0;
    const std::pair<const char*, int> parts[] = {{"Alpha", 24}, {"Red", 16}, {"Green", 8}, {"Blue", 0}};
    for (auto [key, shift] : parts) {
        const PValue* v = d->find(key);
        auto real = v ? v->asReal() : std::nullopt;
        if (!real || !std::isfinite(*real) || *real < 0 || *real > 1)
            return std::nullopt;
        argb |= uint32_t(std::lround(*real * 255.0)) << shift;
    }
    return argb;
}
