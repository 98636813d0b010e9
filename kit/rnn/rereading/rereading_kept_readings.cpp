// Line pictures read once: the page's widening sample reads its lines both ways before the lines
// are read again one by one, the first read of each of those lines being one of the two.
#include "rereading.h"
#include "reading/reading.h"

#include <algorithm>

namespace rereading
{

bool same_picture(const LineImage& a, const LineImage& b)
{
    return a.width == b.width && a.height == b.height && a.bytes_per_row == b.bytes_per_row &&
           a.resolution == b.resolution && a.widening == b.widening && a.period_x0 == b.period_x0 &&
           a.period_x1 == b.period_x1 && a.bits == b.bits && a.grey == b.grey;
}

void KeptReadings::keep(const LineImage& picture, const RnnReading& reading)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.emplace_back(picture, reading);
}

bool KeptReadings::take(const LineImage& picture, RnnReading& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                   [&](const auto& k) { return same_picture(k.first, picture); });
    if (kept == kept_.end())
        return false;
    out = std::move(kept->second);
    kept_.erase(kept);
    return true;
}

} // namespace rereading
