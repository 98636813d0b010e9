#include "preview/FrameSorter.h"

#include <climits>

namespace preview {

int64_t JuxSortFrameHandler::getPTS(const FramePtr& f)
{
    if (!f || f->timing.ptsUs == kNoTime)
        return INT64_MIN;
    return f->timing.ptsUs / 1000;
}

void JuxSortFrameHandler::addDataToLinkList(FramePtr frame)
{
    dataArray_[size_t(index_)] = std::move(frame);
    if (++index_ < 4)
        return;
    index_ = 0;
    selectSortWithLinkList();
    for (auto& f : dataArray_) {
        if (delegate_)
            delegate_(f);
        f.reset();
    }
}

void JuxSortFrameHandler::selectSortWithLinkList()
{
    // Selection sort: of equal keys the first one found stays the smallest.
    for (size_t i = 0; i < 3; ++i) {
        size_t smallest = i;
        for (size_t j = i + 1; j < 4; ++j)
            if (getPTS(dataArray_[j]) < getPTS(dataArray_[smallest]))
                smallest = j;
        if (smallest != i)
            std::swap(dataArray_[i], dataArray_[smallest]);
    }
}

} // namespace preview
