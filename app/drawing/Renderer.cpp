#include "drawing/Renderer.h"

#include <unordered_set>

#include "drawing/HitTests.h"
#include "drawing/PathBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace drawing {

using platform::CGPoint;

namespace {

// A 64-bit mix of the values added, eight bytes at a time.
class KeyHash {
public:
    void add(const void* bytes, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t), p += sizeof(uint64_t)) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            mix(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        mix(tail ^ (uint64_t(n) << 56));
    }
    template <class T> void add(const T& v) { add(&v, sizeof v); }
    void add(CGPoint p)
    {
        add(p.x);
        add(p.y);
    }
    uint64_t value() const { return h_; }

private:
    void mix(uint64_t w)
    {
        h_ ^= w + kGolden + (h_ << 6) + (h_ >> 2);
        h_ *= kPrime;
    }
    static constexpr uint64_t kPrime = 1099511628211ull;
    static constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;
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

namespace {

// The inputs of a body's pixels: geometry, kind, colour, thickness and opacity.
uint64_t bodyKey(const DrawRecord& o, double opacity)
{
    KeyHash k;
    k.add(geometryKey(o));
    k.add(o.objColor);
    k.add(o.nObjThickness);
    k.add(opacity);
    return k.value();
}

} // namespace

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
        o.pt_BB1 = {box.x(), box.y()};
        o.pt_BB2 = {box.x(), box.y() + box.height()};
        o.pt_BB3 = {box.x() + box.width(), box.y() + box.height()};
        o.pt_BB4 = {box.x() + box.width(), box.y()};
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
    white.setDashPattern({kFrameDashLength / kFrameLineWidth, kFrameDashLength / kFrameLineWidth});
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
            pen.setDashPattern({kDottedLineDashFactor, kDottedLineDashFactor});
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

namespace {

// Beyond its path an object may touch this much: half its line, its frame and handles, and the
// edge pixels of antialiasing.
constexpr double kPlaceMargin = kHandleSize + kFrameLineWidth + 2;
// How far past a stroke's outline antialiasing may touch a pixel.
constexpr double kEdgeMargin = 2;
// Above this share of the layer a change is drawn whole.
constexpr double kWholeDrawShare = 0.4;

QRect placeOf(const DrawRecord& o, int height)
{
    const platform::CGRect b = o.rectBoundingBox;
    if (!(b.size.width >= 0) || !(b.size.height >= 0))
        return {};
    const double m = double(std::max<int64_t>(o.nObjThickness, 0)) / 2 + kPlaceMargin;
    const QRectF rows(
        b.origin.x - m, height - (b.origin.y + b.size.height) - m, b.size.width + 2 * m, b.size.height + 2 * m);
    return rows.toAlignedRect();
}

} // namespace

QPainterPath pathWithin(const QPainterPath& path, const std::vector<QRectF>& clip, double halfWidth)
{
    // Past half the line: the round cap or join, and the antialiased edge pixels.
    const double m = halfWidth + kEdgeMargin;
    auto near = [&](const QRectF& box) {
        const QRectF grown = box.adjusted(-m, -m, m, m);
        for (const QRectF& c : clip)
            if (grown.intersects(c))
                return true;
        return false;
    };
    QPainterPath out;
    QPointF at;
    bool open = false; // `out` ends where the next kept segment starts
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            at = e;
            open = false;
            continue;
        }
        if (e.isLineTo()) {
            const QPointF to = e;
            if (near(QRectF(at, to).normalized().adjusted(0, 0, 1e-9, 1e-9))) {
                if (!open)
                    out.moveTo(at);
                out.lineTo(to);
                open = true;
            } else {
                open = false;
            }
            at = to;
            continue;
        }
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF c1 = e, c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            // A cubic lies inside the box of its four points.
            const QRectF box = QRectF(at, to).normalized().united(QRectF(c1, c2).normalized());
            if (near(box.adjusted(0, 0, 1e-9, 1e-9))) {
                if (!open)
                    out.moveTo(at);
                out.cubicTo(c1, c2, to);
                open = true;
            } else {
                open = false;
            }
            at = to;
            i += 2;
        }
    }
    return out;
}

void LayerCache::clear()
{
    layer_ = QImage();
    kept_.clear();
    sprites_.clear();
    spriteBytes_ = 0;
}

void LayerCache::drawWhole(QSize size, const std::vector<DrawItem>& items)
{
    if (layer_.size() != size)
        layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    layer_.fill(Qt::transparent);
    QPainter p(&layer_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(flipTransform(size.height()));
    for (const DrawItem& item : items)
        paintKept(p, item, {});
    lastDrawn_ = items.size();
    lastWasWhole_ = true;
}

bool LayerCache::paintKept(QPainter& p, const DrawItem& item, const std::vector<QRectF>& clip)
{
    DrawRecord* o = item.record;
    if (!o || !refreshGeometry(*o))
        return false;
    if (!isPen(o->nObjType)) {
        paintObject(p, *o, item.opacity);
        return true;
    }
    const double halfWidth = double(std::max<int64_t>(o->nObjThickness, 0)) / 2;
    if (const QImage* body = penBody(*o, item.opacity)) {
        // The stroke's pixels as they were drawn last: one blend, the same as drawing it.
        p.save();
        p.resetTransform();
        p.drawImage(sprites_[o].at, *body);
        p.restore();
    } else {
        // A long stroke is drawn where it passes through the clip: its other pieces could not
        // touch a pixel there, and building their outline is what a redraw would spend.
        paintBody(p, o->nObjType, clip.empty() ? o->mutablePathRef_Draw : pathWithin(o->mutablePathRef_Draw, clip, halfWidth),
                  o->objColor, o->nObjThickness, item.opacity);
    }
    if (o->isDrawBoundingBox || o->isObjSelected)
        strokeFrame(p, o->mutablePathRef_BoundingBox);
    return true;
}

const QImage* LayerCache::penBody(const DrawRecord& o, double opacity)
{
    const uint64_t key = bodyKey(o, opacity);
    auto it = sprites_.find(&o);
    if (it != sprites_.end() && it->second.key == key)
        return &it->second.image;
    if (it != sprites_.end()) {
        spriteBytes_ -= size_t(it->second.image.sizeInBytes());
        sprites_.erase(it);
    }
    const QRect place = placeOf(o, layer_.height()) & QRect(QPoint(0, 0), layer_.size());
    const size_t bytes = size_t(place.width()) * size_t(place.height()) * 4;
    if (place.isEmpty() || spriteBytes_ + bytes > spriteBudget_)
        return nullptr;
    Sprite sprite;
    sprite.key = key;
    sprite.at = place.topLeft();
    sprite.image = QImage(place.size(), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
        QPainter sp(&sprite.image);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setTransform(flipTransform(layer_.height()) * QTransform::fromTranslate(-place.x(), -place.y()));
        paintBody(sp, o.nObjType, o.mutablePathRef_Draw, o.objColor, o.nObjThickness, opacity);
    }
    spriteBytes_ += bytes;
    return &(sprites_[&o] = std::move(sprite)).image;
}

bool LayerCache::drawChanges(const std::vector<DrawItem>& items, const std::vector<Kept>& now)
{
    // Items appended to an unchanged list are drawn over the picture.
    const bool prefix = now.size() >= kept_.size() &&
        std::equal(kept_.begin(), kept_.end(), now.begin(),
            [](const Kept& a, const Kept& b) { return a.id == b.id && a.key == b.key; });
    if (prefix) {
        QPainter p(&layer_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(flipTransform(layer_.height()));
        for (size_t i = kept_.size(); i < items.size(); ++i)
            paintKept(p, items[i], {});
        lastDrawn_ = items.size() - kept_.size();
        return true;
    }
    // Otherwise the places that changed: old and new places of changed, added and removed items.
    std::map<const void*, size_t> before;
    for (size_t i = 0; i < kept_.size(); ++i)
        before.emplace(kept_[i].id, i);
    if (before.size() != kept_.size())
        return false; // an item twice: no place of its own
    QRegion dirty;
    std::vector<bool> stays(kept_.size(), false);
    size_t lastIndex = 0;
    bool first = true;
    for (const Kept& k : now) {
        auto it = before.find(k.id);
        if (it == before.end()) {
            dirty += k.place;
            continue;
        }
        if (!first && it->second < lastIndex)
            return false; // a new order
        first = false;
        lastIndex = it->second;
        stays[it->second] = true;
        if (kept_[it->second].key != k.key) {
            dirty += k.place;
            dirty += kept_[it->second].place;
        }
    }
    for (size_t i = 0; i < kept_.size(); ++i)
        if (!stays[i])
            dirty += kept_[i].place;
    dirty &= QRect(QPoint(0, 0), layer_.size());
    double area = 0;
    for (const QRect& r : dirty)
        area += double(r.width()) * r.height();
    if (area > kWholeDrawShare * layer_.width() * layer_.height())
        return false;
    QPainter p(&layer_);
    p.setClipRegion(dirty);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(dirty.boundingRect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setTransform(flipTransform(layer_.height()));
    std::vector<DrawItem> over;
    for (size_t i = 0; i < items.size(); ++i)
        if (dirty.intersects(now[i].place))
            over.push_back(items[i]);
    // The clip in record coordinates (y up), for the strokes that only pass through it.
    std::vector<QRectF> clip;
    for (const QRect& r : dirty)
        clip.push_back(QRectF(r.x(), layer_.height() - (r.y() + r.height()), r.width(), r.height()));
    p.setRenderHint(QPainter::Antialiasing);
    for (const DrawItem& item : over)
        paintKept(p, item, clip);
    lastDrawn_ = over.size();
    return true;
}

void LayerCache::paint(QPainter& target, QSize size, const std::vector<DrawItem>& items)
{
    lastDrawn_ = 0;
    lastWasWhole_ = false;
    if (size.isEmpty())
        return;
    // The kept picture holds every item but the last, which is drawn over it at each paint: the
    // object being drawn changes at every step of a drag and costs one object, not a region.
    const size_t kept = items.empty() ? 0 : items.size() - 1;
    const std::vector<DrawItem> below(items.begin(), items.begin() + ptrdiff_t(kept));
    std::vector<Kept> now;
    now.reserve(kept);
    for (const DrawItem& item : below) {
        Kept k;
        k.id = item.record;
        if (item.record && refreshGeometry(*item.record)) {
            k.key = appearanceKey(*item.record, item.opacity);
            k.place = placeOf(*item.record, size.height());
        }
        now.push_back(k);
    }
    if (layer_.size() != size) {
        sprites_.clear(); // their places are rows of the old size
        spriteBytes_ = 0;
    }
    if (layer_.size() != size || !drawChanges(below, now))
        drawWhole(size, below);
    kept_ = std::move(now);
    // The strokes of objects gone let their pixels go.
    if (sprites_.size() > kept_.size()) {
        std::unordered_set<const void*> present;
        for (const Kept& k : kept_)
            present.insert(k.id);
        for (auto it = sprites_.begin(); it != sprites_.end();)
            if (present.count(it->first)) {
                ++it;
            } else {
                spriteBytes_ -= size_t(it->second.image.sizeInBytes());
                it = sprites_.erase(it);
            }
    }
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    target.drawImage(QPoint(0, 0), layer_);
    if (!items.empty()) {
        target.setTransform(flipTransform(size.height()), true);
        drawItems(target, {items.back()});
        ++lastDrawn_;
    }
    target.restore();
}

} // namespace drawing
