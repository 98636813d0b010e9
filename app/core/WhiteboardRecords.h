// The least of a whiteboard page that the quit offer needs: whether it was written, and its
// picture. The whiteboard owns the full record.
#pragma once

#include <QImage>

class MyWBPageObjs {
public:
    bool isSaved = false;
    QImage nsImage_Thumb;
};
