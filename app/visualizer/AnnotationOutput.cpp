#include "visualizer/AnnotationOutput.h"

#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "core/StateCodes.h"
#include "preview/MyVMObjsOutputView.h"
#include "visualizer/AnnotationMapping.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <cstring>
#include <memory>

namespace visualizer {

bool funcBuild_MyVMObjsOutput(GlobalVar& gv)
{
    auto output = gv.arrayMyVMObjsOutput_ensure();
    std::vector<std::shared_ptr<MyVMObj>> list;
    bool underFit = false;
    // Every object is copied (on the main thread, where the window changes them): the snapshot maps
    // and draws its copies, and the objects on screen keep their points and the paths their hit
    // tests read.
    auto add = [&](const std::shared_ptr<MyVMObj>& o) {
        if (!o)
            return;
        list.push_back(std::make_shared<MyVMObj>(*o));
        underFit = underFit || o->nPreviewStatus != kPreviewOneToOne;
    };
    if (auto objs = gv.arrayMyVMObjs())
        for (const auto& o : objs->items())
            add(o);
    if (auto ink = gv.arrayMyVMDisappearInkPenObjs())
        for (const auto& o : ink->items())
            add(o);
    output->assign(std::move(list));
    return underFit;
}

void funcClear_MyVMObjsOutput(GlobalVar& gv)
{
    if (auto output = gv.arrayMyVMObjsOutput())
        output->assign({});
}

void remapOutputListToOneToOne(GlobalVar& gv, int w, int h, int64_t r, int cw, int ch)
{
    auto output = gv.arrayMyVMObjsOutput();
    if (!output)
        return;
    std::vector<std::shared_ptr<MyVMObj>> list = output->items();
    for (auto& item : list) {
        if (!item)
            continue;
        auto o = std::make_shared<MyVMObj>(*item);
        updateMyVMObj_toRotate0(*o);
        updateMyVMObj_Rotate0toTarget(*o, int32_t(w), int32_t(h), r, 1, int32_t(cw), int32_t(ch));
        if (o->nObjType == MyVMObj::kObjTypeText)
            updateSnapshotTextFrame(*o);
        item = std::move(o);
    }
    output->assign(std::move(list));
}

void updateSnapshotTextFrame(MyVMObj& o)
{
    const platform::CGRect r = o.rect_textFieldObj;
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    o.pt_Apex1 = {x, y};
    o.pt_Apex2 = {x, y + h};
    o.pt_Apex3 = {x + w, y + h};
    o.pt_Apex4 = {x + w, y};
    o.pt_Outer1 = {o.pt_Apex1.x - 10, o.pt_Apex1.y - 10};
    o.pt_Outer2 = {o.pt_Apex2.x - 10, o.pt_Apex2.y + 10};
    o.pt_Outer3 = {o.pt_Apex3.x + 10, o.pt_Apex3.y + 10};
    o.pt_Outer4 = {o.pt_Apex4.x + 10, o.pt_Apex4.y - 10};
}

preview::FramePtr generateAnnotationLayer(const std::vector<std::shared_ptr<MyVMObj>>& list, int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        // Shapes and strokes, through the annotation output view's drawing; then the texts.
        preview::drawObjects(painter, h, list);
        for (const auto& o : list) {
            if (!o || o->nObjType != MyVMObj::kObjTypeText || !o->textFieldObj)
                continue;
            const platform::CGRect r = o->rect_textFieldObj;
            if (auto* edit = qobject_cast<QTextEdit*>(o->textFieldObj.data())) {
                // The field's own text with its fonts and attributes, at the output's point size.
                const QFont shown = edit->currentFont();
                const double shownSize = shown.pixelSize() > 0 ? shown.pixelSize() : shown.pointSizeF();
                const double scale = o->fFont_PointSize > 0 && shownSize > 0 ? o->fFont_PointSize / shownSize : 1.0;
                std::unique_ptr<QTextDocument> doc(edit->document()->clone());
                painter.save();
                painter.translate(r.origin.x, h - r.origin.y - r.size.height);
                painter.scale(scale, scale);
                doc->drawContents(&painter);
                painter.restore();
                continue;
            }
            const QString text = o->textFieldObj->property("text").toString();
            if (text.isEmpty())
                continue;
            QFont font = o->textFieldObj->property("font").value<QFont>();
            if (o->fFont_PointSize > 0)
                font.setPixelSize(std::max(1, int(o->fFont_PointSize + 0.5f))); // one pixel per point
            painter.setFont(font);
            painter.setPen(QColor::fromRgbF(float(o->objColor.red), float(o->objColor.green), float(o->objColor.blue), float(o->objColor.alpha)));
            // The box is bottom-left based; Qt draws from the top.
            const QRectF box(r.origin.x, h - r.origin.y - r.size.height, r.size.width, r.size.height);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        }
    }
    // Premultiplied ARGB32 is BGRA in memory on this machine; the composition takes it as such.
    auto frame = std::make_shared<preview::Frame>(w, h);
    const QImage straight = layer.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        std::memcpy(frame->row(y), straight.constScanLine(y), size_t(w) * 4);
    return frame;
}

} // namespace visualizer
