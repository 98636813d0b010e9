// Line pictures read once: the page's widening sample reads its lines both ways, and the model
// sample by both models, before the lines are read again one by one, the first read of each of
// those lines being one of those.
#include "rereading.h"
#include "reading/reading.h"

#include <algorithm>

namespace rereading
{

bool same_picture(const LineImage& a, const LineImage& b)
{
    return a.width == b.width && a.height == b.height && a.bytes_per_row == b.bytes_per_row &&
           a.resolution == b.resolution && a.widening == b.widening && a.period_x0 == b.period_x0 &&
           a.period_x1 == b.period_x1 && a.bits == b.bits && a.grey == b.grey && a.paper_above == b.paper_above &&
           a.paper_below == b.paper_below;
}

void KeptReadings::keep(const LineImage& picture, const RnnReading& reading, int model, const LineActivations* view)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back({picture, reading, model, view != nullptr, view ? *view : LineActivations()});
}

bool KeptReadings::take(const LineImage& picture, RnnReading& out, int model, LineActivations* view)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) {
        return k.model == model && (!view || k.viewKept) && same_picture(k.picture, picture);
    });
    if (kept == kept_.end())
        return false;
    out = std::move(kept->reading);
    if (view)
        *view = std::move(kept->view);
    kept_.erase(kept);
    return true;
}

} // namespace rereading
