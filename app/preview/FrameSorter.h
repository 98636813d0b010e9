// The frame sorter of a stream set: decoded pictures are collected in batches of four, each
// batch put in ascending order of presentation time (milliseconds) and handed on in that order.
#pragma once

#include "preview/Frame.h"

#include <array>
#include <functional>

namespace preview {

class JuxSortFrameHandler {
public:
    using Delegate = std::function<void(const FramePtr&)>;

    void setDelegate(Delegate d) { delegate_ = std::move(d); }
    void addDataToLinkList(FramePtr frame);
    // Presentation time in milliseconds, truncated; a frame without a time sorts first.
    static int64_t getPTS(const FramePtr& frame);
    int pending() const { return index_; }

private:
    void selectSortWithLinkList();

    std::array<FramePtr, 4> dataArray_;
    int index_ = 0;
    Delegate delegate_;
};
using JuxSortFrameHandler1 = JuxSortFrameHandler;
using JuxSortFrameHandler2 = JuxSortFrameHandler;
using JuxSortFrameHandler3 = JuxSortFrameHandler;
using JuxSortFrameHandler4 = JuxSortFrameHandler;

} // namespace preview
