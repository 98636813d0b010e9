// The annotation objects as a transparent picture of a captured frame's size, for snapshots:
// the composer fills GlobalVar's arrayMyVMObjsOutput with objects already mapped to the
// picture, and every shape and pen stroke of the list is drawn in list order. Text objects are
// left to the text fields the composer adds to the view. Geometry is in picture points with the
// origin at the bottom left; the flip to Qt's top-left raster happens once, in drawObjects.
#pragma once

#include "core/AnnotationRecords.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

namespace preview {

// Length of an arrow's barbs: a fifth of the shaft, truncated, at most 20.
int arrowBarbLength(double x1, double y1, double x2, double y2);
// The path of one object in picture coordinates (y up); empty for text, unknown types and pen
// strokes of fewer than four points.
QPainterPath objectPath(const MyVMObj& obj);
// Draws the objects on a painter whose target is height points high, in list order. Each drawn
// object's mutablePathRef_Draw is replaced by the path it was drawn with.
void drawObjects(QPainter& painter, int height, const std::vector<std::shared_ptr<MyVMObj>>& objects);
// The objects on a transparent picture of the given size.
QImage renderObjects(int width, int height, const std::vector<std::shared_ptr<MyVMObj>>& objects);

// The off-screen view the snapshot composer captures: draws GlobalVar's arrayMyVMObjsOutput.
class MyVMObjsOutputView : public QWidget {
public:
    explicit MyVMObjsOutputView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace preview
