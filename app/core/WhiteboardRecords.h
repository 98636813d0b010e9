// A whiteboard page as the quit offer reads it: whether it was written, and its picture.
#pragma once

#include <QImage>

class MyWBPageObjs {
public:
    bool isSaved = false;
    QImage nsImage_Thumb;
};
