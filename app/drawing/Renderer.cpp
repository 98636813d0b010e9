#include "drawing/Renderer.h"

#include "drawing/HitTests.h"
#include "drawing/PathBuilder.h"

#include <algorithm>
#include <cmath>

namespace drawing
{

using platform::CGPoint;

namespace
{

// FNV-1a over the bytes of the values mixed in.
class KeyHash
{
public:
    void add(const void* bytes, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < n; ++i) {
            h_ ^= p[i];
            h_ *= kPrime;
        }
    }
    template <class T> void add(const T& v) { add(&v, sizeof v); }
    void add(CGPoint p)
    {
        add(p.x);
        add(p.y);
    }
    uint64_t value() const { return h_; }

private:
    static constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h_ = 14695981039346656037ull;
};

QColor colourOf(const RGBA& c, double opacity)
{
    auto unit = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    return QColor::fromRgbF(
        float(unit(c.red)), float(unit(c.green)), float(unit(c.blue)), float(unit(opacity < 0 ? c.alpha : opacity)));
}

bool drawsBody(int64_t type)
{
    return isShape(type) || type == SmoothPen || type == HighlighterPen || type == DisappearInk;
}

} // namespace

uint64_t geometryKey(const DrawRecord& o)
{
    KeyHash k;
    k.add(o.nObjType);
    if (isPen(o.nObjType)) {
        const size_t n = o.arrayPenObjs.size();
        k.add(n);
        if (n)
            k.add(o.arrayPenObjs.data(), n * sizeof(PenPos));
    } else if (o.nObjType == Text) {
        k.add(o.pt_Outer1);
        k.add(o.pt_Outer3);
    } else {
        auto apex = o.apexes();
        for (int i = 0; i < apexCount(o.nObjType); ++i)
            k.add(*apex[size_t(i)]);
    }
    // Zero never stands for a built geometry, so a new record is always built.
    return k.value() | 1;
}

uint64_t appearanceKey(const DrawRecord& o, double opacity)
{
    KeyHash k;
    k.add(geometryKey(o));
    k.add(o.objColor);
    k.add(o.nObjThickness);
    k.add(opacity);
    k.add(o.isObjSelected);
    k.add(o.isDrawBoundingBox);
    return k.value();
}

bool refreshGeometry(DrawRecord& o)
{
    const bool text = o.nObjType == Text;
    if (!drawsBody(o.nObjType) && !text)
        return false;
    if (isPen(o.nObjType) && o.arrayPenObjs.size() < kLeastPenPoints)
        return false;
    const uint64_t key = geometryKey(o);
    if (key == o.geometryStamp)
        return true;
    o.mutablePathRef_Draw = objectPath(o);
    const QRectF box = text
        ? QRectF(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y)
              .normalized()
        : o.mutablePathRef_Draw.boundingRect();
    o.rectBoundingBox = toCGRect(box);
    QPainterPath frame;
    frame.addRect(box);
    o.mutablePathRef_BoundingBox = frame;
    if (!text) {
        o.pt_BB1 = { box.x(), box.y() };
        o.pt_BB2 = { box.x(), box.y() + box.height() };
        o.pt_BB3 = { box.x() + box.width(), box.y() + box.height() };
        o.pt_BB4 = { box.x() + box.width(), box.y() };
    }
    o.geometryStamp = key;
    return true;
}

void strokeFrame(QPainter& painter, const QPainterPath& frame)
{
    if (frame.isEmpty())
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPen black(Qt::black, kFrameLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(black);
    painter.drawPath(frame);
    QPen white(Qt::white, kFrameLineWidth, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Qt counts dashes in line widths.
    white.setDashPattern({ kFrameDashLength / kFrameLineWidth, kFrameDashLength / kFrameLineWidth });
    white.setDashOffset(0);
    painter.setPen(white);
    painter.drawPath(frame);
    painter.restore();
}

void paintBody(
    QPainter& painter, int64_t type, const QPainterPath& path, const RGBA& colour, int64_t thickness, double opacity)
{
    const QColor c = colourOf(colour, opacity);
    if (isFilled(type)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
    } else {
        QPen pen(c, double(std::max<int64_t>(thickness, 0)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (type == DottedLine && thickness > 0) {
            pen.setDashPattern({ kDottedLineDashFactor, kDottedLineDashFactor });
            pen.setDashOffset(0);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
}

void paintObject(QPainter& painter, const DrawRecord& o, double opacity)
{
    if (drawsBody(o.nObjType))
        paintBody(painter, o.nObjType, o.mutablePathRef_Draw, o.objColor, o.nObjThickness, opacity);
    if (o.isDrawBoundingBox || o.isObjSelected)
        strokeFrame(painter, o.mutablePathRef_BoundingBox);
    const int handles = handleCount(o.nObjType);
    if (o.isObjSelected && handles > 0) {
        QPainterPath squares;
        auto apex = o.apexes();
        for (int i = 0; i < handles; ++i)
            squares.addRect(toQRectF(handleRect(*apex[size_t(i)])));
        painter.fillPath(squares, Qt::white);
    }
}

void drawItems(QPainter& painter, const std::vector<DrawItem>& items)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const DrawItem& item : items)
        if (item.record && refreshGeometry(*item.record))
            paintObject(painter, *item.record, item.opacity);
    painter.restore();
}

QTransform flipTransform(double height) { return QTransform(1, 0, 0, -1, 0, height); }

void LayerCache::clear()
{
    prefix_ = QImage();
    keys_.clear();
}

void LayerCache::rebuild(QSize size, const std::vector<DrawItem>& items, size_t count)
{
    if (prefix_.size() != size)
        prefix_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    prefix_.fill(Qt::transparent);
    keys_.clear();
    QPainter p(&prefix_);
    p.setTransform(flipTransform(size.height()));
    drawItems(p, std::vector<DrawItem>(items.begin(), items.begin() + ptrdiff_t(count)));
    for (size_t i = 0; i < count; ++i)
        keys_.emplace_back(items[i].record, items[i].record ? appearanceKey(*items[i].record, items[i].opacity) : 0);
}

void LayerCache::paint(QPainter& target, QSize size, const std::vector<DrawItem>& items)
{
    lastReused_ = 0;
    if (size.isEmpty())
        return;
    const size_t n = items.size();
    const size_t kept = n == 0 ? 0 : n - 1;
    // Keys of the items as they are now; geometry refreshed first, so that a key reflects what
    // would be drawn.
    std::vector<std::pair<const void*, uint64_t>> now;
    now.reserve(n);
    for (const DrawItem& item : items) {
        if (item.record)
            refreshGeometry(*item.record);
        now.emplace_back(item.record, item.record ? appearanceKey(*item.record, item.opacity) : 0);
    }
    const bool sameSize = prefix_.size() == size;
    if (sameSize && keys_.size() <= kept && std::equal(keys_.begin(), keys_.end(), now.begin())) {
        // The kept picture holds a prefix of the items: add the ones appended since.
        if (keys_.size() < kept) {
            QPainter p(&prefix_);
            p.setTransform(flipTransform(size.height()));
            drawItems(
                p, std::vector<DrawItem>(items.begin() + ptrdiff_t(keys_.size()), items.begin() + ptrdiff_t(kept)));
            keys_.assign(now.begin(), now.begin() + ptrdiff_t(kept));
        }
        lastReused_ = kept;
    } else {
        rebuild(size, items, kept);
    }
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    target.drawImage(QPoint(0, 0), prefix_);
    if (n > 0) {
        target.setTransform(flipTransform(size.height()), true);
        drawItems(target, { items.back() });
    }
    target.restore();
}

} // namespace drawing
