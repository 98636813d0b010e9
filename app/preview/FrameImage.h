// A frame as a QImage for the widgets: a deep copy, so that the image outlives the frame.
#pragma once

#include "preview/Frame.h"

#include <QImage>

namespace preview {

inline QImage imageOfFrame(const Frame* frame)
{
    if (!frame || frame->empty())
        return {};
    const QImage::Format format = frame->format() == PixelFormat::BGRA ? QImage::Format_ARGB32 : QImage::Format_RGBA8888;
    return QImage(frame->data(), frame->width(), frame->height(), int(frame->stride()), format).copy();
}

} // namespace preview
