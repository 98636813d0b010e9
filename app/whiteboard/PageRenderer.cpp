#include "whiteboard/PageRenderer.h"

#include "drawing/PackedColor.h"
#include "drawing/PathBuilder.h"
#include "drawing/Renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextOption>

#include <array>
#include <cmath>

namespace whiteboard {
namespace {

struct BackgroundEntry {
    float red, green, blue;
};
// In WhiteboardBGColor order; the values are single precision by design.
constexpr std::array<BackgroundEntry, kBackgroundCount> kBackgrounds = {{
    {0.9882f, 0.9137f, 0.1529f}, // Yellow
    {0.251f, 0.8275f, 0.5765f},  // Green
    {1.0f, 0.1333f, 0.0f},       // Red
    {0.7804f, 0.698f, 0.6f},     // LightBrown
    {0.0f, 0.0f, 0.0f},          // Black
    {0.902f, 0.902f, 0.902f},    // White
    {0.0f, 0.7176f, 1.0f},       // Blue
    {0.902f, 0.902f, 0.902f},    // Pattern
    {1.0f, 0.6902f, 0.0f},       // Orange
    {0.3765f, 0.3765f, 0.3765f}, // Gray
}};
static_assert(kBackgrounds.size() == kBackgroundCount);

QPainterPath rectPath(const platform::CGRect& r)
{
    QPainterPath p;
    p.addRect(drawing::toQRectF(r).normalized());
    return p;
}

} // namespace

drawing::RGBA backgroundColor(int64_t index)
{
    const BackgroundEntry e = index >= 0 && index < kBackgroundCount ? kBackgrounds[size_t(index)] : kBackgrounds[White];
    return {double(e.red), double(e.green), double(e.blue), 1.0};
}

QRectF toRows(const platform::CGRect& r, double height)
{
    const QRectF n = drawing::toQRectF(r).normalized();
    return QRectF(n.x(), height - n.y() - n.height(), n.width(), n.height());
}

bool refreshObjectGeometry(MyWBObj& o)
{
    if (o.nObjType == WBImage) {
        const platform::CGRect frame = o.rect_imageViewObj;
        o.rectBoundingBox = frame;
        o.mutablePathRef_BoundingBox = rectPath(frame);
        o.mutablePathRef_Draw = o.mutablePathRef_BoundingBox;
        o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_BoundingBox;
        return true;
    }
    drawing::DrawRecord& core = o.coreRecord();
    if (core.nObjType < 0 || !drawing::refreshGeometry(core))
        return false;
    switch (o.nObjType) {
    case WBSmoothPen:
    case WBHighlighterPen:
    case WBDisappearInk:
    case WBText:
        o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_BoundingBox;
        break;
    case WBLine:
    case WBDottedLine: {
        // A one-point sliver under the line.
        QPainterPath sliver;
        sliver.moveTo(o.pt_Apex1.x, o.pt_Apex1.y);
        sliver.lineTo(o.pt_Apex2.x, o.pt_Apex2.y);
        sliver.lineTo(o.pt_Apex2.x, o.pt_Apex2.y - 1);
        sliver.lineTo(o.pt_Apex1.x, o.pt_Apex1.y - 1);
        sliver.closeSubpath();
        o.mutablePathRef_mouseMoveDetect4Eraser = sliver;
        break;
    }
    case WBSingleArrow:
    case WBDoubleArrow:
        o.mutablePathRef_mouseMoveDetect4Eraser = rectPath(o.rectBoundingBox);
        break;
    default:
        o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_Draw;
    }
    return true;
}

void paintBackground(QPainter& painter, int64_t index, const drawing::RGBA& colour, QSizeF size)
{
    if (index < -1 || index >= kBackgroundCount)
        return;
    painter.fillRect(QRectF(QPointF(0, 0), size), drawing::toQColor(colour));
    if (index != Pattern)
        return;
    painter.save();
    // Lines counted from the bottom edge, as the page's points are.
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? kGridFine : kGridCoarse;
        painter.setPen(QPen(pass == 0 ? QColor(210, 210, 210) : QColor(160, 160, 160), 1));
        for (int x = step; x < size.width(); x += step)
            painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, size.height()));
        for (int y = step; y < size.height(); y += step)
            painter.drawLine(QPointF(0, size.height() - y - 0.5), QPointF(size.width(), size.height() - y - 0.5));
    }
    painter.restore();
}

namespace {

void paintPictures(QPainter& painter, MyWBPageObjs& page, double height)
{
    for (auto& o : page.arrayWBObjs) {
        if (!o || o->nObjType != WBImage)
            continue;
        refreshObjectGeometry(*o);
        const QImage& shown = o->nsImage_Rotated.isNull() ? o->nsImage_File : o->nsImage_Rotated;
        if (!shown.isNull())
            painter.drawImage(toRows(o->rect_imageViewObj, height), shown);
        if (o->isObjSelected) {
            painter.save();
            painter.setTransform(drawing::flipTransform(height), true);
            drawing::strokeFrame(painter, o->mutablePathRef_BoundingBox);
            painter.restore();
        }
    }
}

// The text fields' document margin, as the field lays its text out.
constexpr double kTextMargin = 2;

void paintText(QPainter& painter, const MyWBObj& o, double height)
{
    if (o.text.isEmpty())
        return;
    if (!o.richText.isEmpty()) {
        // Each character as the field shows it: its font, colours, underline, strike and outline.
        QTextDocument doc;
        doc.setDefaultFont(o.font);
        doc.setDocumentMargin(kTextMargin);
        doc.setHtml(o.richText);
        const QRectF box = toRows(o.rect_textFieldObj, height);
        painter.save();
        painter.translate(box.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, drawing::toQColor(o.textColor));
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        return;
    }
    painter.save();
    painter.setFont(o.font);
    painter.setPen(drawing::toQColor(o.textColor));
    QRectF box = toRows(o.rect_textFieldObj, height);
    // A field's text starts a couple of points inside its frame.
    box.adjust(2, 0, 0, 0);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, o.text);
    painter.restore();
}

void paintObjects(QPainter& painter, MyWBPageObjs& page, double height, bool withText)
{
    for (auto& o : page.arrayWBObjs) {
        if (!o || o->nObjType == WBImage || o->nObjType == WBDisappearInk)
            continue;
        if (!refreshObjectGeometry(*o))
            continue;
        painter.save();
        painter.setTransform(drawing::flipTransform(height), true);
        drawing::paintObject(painter, o->coreRecord());
        painter.restore();
        if (withText && o->nObjType == WBText)
            paintText(painter, *o, height);
    }
}

void paintInk(QPainter& painter, MyWBPageObjs& page, double height)
{
    painter.save();
    painter.setTransform(drawing::flipTransform(height), true);
    for (auto& o : page.arrayDisappearInkObjs) {
        if (!o || !refreshObjectGeometry(*o))
            continue;
        drawing::paintObject(painter, o->coreRecord(), o->fDisappearInk_AlphaValue);
    }
    painter.restore();
}

} // namespace

void paintPage(QPainter& painter, MyWBPageObjs& page, QSizeF size, const PageLayers& layers)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (layers.background)
        paintBackground(painter, page.nWhiteboardBGColorIndex, page.color_WhiteboardBGColor, size);
    if (layers.pictures)
        paintPictures(painter, page, size.height());
    if (layers.objects)
        paintObjects(painter, page, size.height(), layers.text);
    if (layers.ink)
        paintInk(painter, page, size.height());
}

QImage renderPage(MyWBPageObjs& page, QSize size, const QImage& inset, const platform::CGRect& insetFrame)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PageLayers first;
    first.objects = first.ink = false;
    paintPage(painter, page, size, first);
    if (!inset.isNull())
        painter.drawImage(toRows(insetFrame, size.height()), inset);
    PageLayers rest;
    rest.background = rest.pictures = false;
    paintPage(painter, page, size, rest);
    painter.end();
    return image;
}

} // namespace whiteboard
