#include "preview/Picture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace preview {

namespace {

cv::Mat wrap(const Frame& f) { return cv::Mat(f.height(), f.width(), CV_8UC4, const_cast<uint8_t*>(f.data()), f.stride()); }

// a' = m2 * m1 (apply m1 first).
Affine compose(const Affine& m2, const Affine& m1)
{
    return {m2.a * m1.a + m2.b * m1.d, m2.a * m1.b + m2.b * m1.e, m2.a * m1.c + m2.b * m1.f + m2.c,
            m2.d * m1.a + m2.e * m1.d, m2.d * m1.b + m2.e * m1.e, m2.d * m1.c + m2.e * m1.f + m2.f};
}

bool isInteger(double v) { return std::abs(v - std::round(v)) < 1e-9; }

} // namespace

PicturePtr Picture::fromFrame(FramePtr frame)
{
    auto p = std::shared_ptr<Picture>(new Picture());
    if (frame)
        p->size_ = {frame->width(), frame->height()};
    p->source_ = std::move(frame);
    return p;
}

std::shared_ptr<Picture> Picture::clone() const
{
    auto p = std::shared_ptr<Picture>(new Picture());
    p->source_ = source_;
    p->size_ = size_;
    p->map_ = map_;
    p->colour_ = colour_;
    p->overlays_ = overlays_;
    return p;
}

PicturePtr Picture::transformed(const Affine& map, SizeI newSize) const
{
    auto p = clone();
    p->map_ = compose(map, map_);
    p->size_ = newSize;
    for (auto& o : p->overlays_) { // overlays move with the picture: keep them as sub-pictures
        auto sub = o.picture->clone();
        sub->map_ = compose(map, compose(Affine{1, 0, o.offset.x, 0, 1, o.offset.y}, sub->map_));
        sub->size_ = newSize;
        o = {sub, {0, 0}};
    }
    return p;
}

PicturePtr Picture::scaled(double s) const
{
    const SizeI sz{int(std::lround(size_.width * s)), int(std::lround(size_.height * s))};
    return transformed({s, 0, 0, 0, s, 0}, sz);
}

PicturePtr Picture::cropped(RectI r) const { return transformed({1, 0, -double(r.x), 0, 1, -double(r.y)}, {r.width, r.height}); }

PicturePtr Picture::withColour(ColourControls controls) const
{
    auto p = clone();
    p->colour_ = controls;
    return p;
}

PicturePtr Picture::composited(PicturePtr over, PointD offset) const
{
    auto p = clone();
    if (over)
        p->overlays_.push_back({std::move(over), offset});
    return p;
}

FramePtr Picture::render() const
{
    std::call_once(rendered_, [this] { pixels_ = draw(); });
    return pixels_;
}

FramePtr Picture::draw() const
{
    if (!source_ || size_.width <= 0 || size_.height <= 0)
        return nullptr;
    const Frame& src = *source_;
    const bool identity = map_.a == 1 && map_.b == 0 && map_.c == 0 && map_.d == 0 && map_.e == 1 && map_.f == 0;
    if (identity && size_.width == src.width() && size_.height == src.height() && colour_.isDefault() && overlays_.empty())
        return source_; // nothing to compute: share the frame

    auto out = std::make_shared<Frame>(size_.width, size_.height, src.format());
    out->timing = src.timing;
    out->sequence = src.sequence;
    cv::Mat dst = wrap(*out);

    // Convert the y-up map into rows (y down) and to pixel centres:
    // row' = H' - y', y = h - row; centre of pixel i is i + 0.5.
    const double h = src.height(), H = size_.height;
    const double a = map_.a, b = -map_.b, c = map_.c + map_.b * h;
    const double d = -map_.d, e = map_.e, f = H - map_.f - map_.e * h;
    const double tx = c + 0.5 * (a + b) - 0.5;
    const double ty = f + 0.5 * (d + e) - 0.5;
    const bool permutation = (std::abs(a) + std::abs(b) == 1) && (std::abs(d) + std::abs(e) == 1) && isInteger(a) &&
                             isInteger(b) && isInteger(d) && isInteger(e) && isInteger(tx) && isInteger(ty);
    if (permutation && a == 1 && e == 1) {
        // A plain move: copy the overlapping rectangle.
        dst.setTo(cv::Scalar::all(0));
        const int ox = int(std::lround(tx)), oy = int(std::lround(ty));
        const cv::Rect srcRect = cv::Rect(-ox, -oy, size_.width, size_.height) & cv::Rect(0, 0, src.width(), src.height());
        if (!srcRect.empty())
            wrap(src)(srcRect).copyTo(dst(srcRect + cv::Point(ox, oy)));
    } else {
        const cv::Matx23d m(a, b, tx, d, e, ty);
        cv::warpAffine(wrap(src), dst, m, dst.size(), permutation ? cv::INTER_NEAREST : cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    if (!colour_.isDefault())
        applyColourControls(*out, colour_);

    for (const auto& o : overlays_) {
        FramePtr over = o.picture->render();
        if (!over)
            continue;
        // Offset is y up: the overlay's top row sits at H - oy - height.
        const int ox = int(std::lround(o.offset.x));
        const int oy = size_.height - int(std::lround(o.offset.y)) - over->height();
        const cv::Rect target = cv::Rect(ox, oy, over->width(), over->height()) & cv::Rect(0, 0, size_.width, size_.height);
        if (target.empty())
            continue;
        cv::Mat from = wrap(*over)(target - cv::Point(ox, oy));
        cv::Mat to = dst(target);
        // Source-over: overlays are opaque camera pictures except where they were never drawn.
        for (int y = 0; y < to.rows; ++y) {
            const uint8_t* s = from.ptr<uint8_t>(y);
            uint8_t* t = to.ptr<uint8_t>(y);
            for (int x = 0; x < to.cols; ++x, s += 4, t += 4) {
                const int alpha = s[3];
                if (alpha == 255) {
                    std::memcpy(t, s, 4);
                } else if (alpha) {
                    for (int k = 0; k < 3; ++k)
                        t[k] = uint8_t(s[k] + (t[k] * (255 - alpha) + 127) / 255);
                    t[3] = uint8_t(alpha + (t[3] * (255 - alpha) + 127) / 255);
                }
            }
        }
    }
    return out;
}

void applyColourControls(Frame& frame, const ColourControls& cc)
{
    if (cc.isDefault() || frame.empty())
        return;
    // out = ((luma + s (c - luma)) - 0.5) * contrast + 0.5 + brightness, per colour channel, as
    // one 4x5 colour matrix over B, G, R, A (premultiplied-free, values in 0..255).
    const double kr = 0.2126, kg = 0.7152, kb = 0.0722;
    const double s = cc.saturation, k = cc.contrast;
    const double offset = (0.5 - 0.5 * k + cc.brightness) * 255.0;
    // Row for an output channel with weight w on itself: luma part (1 - s) * (kb, kg, kr) + s on itself.
    const double lb = (1 - s) * kb, lg = (1 - s) * kg, lr = (1 - s) * kr;
    const float coeffs[20] = {float(k * (lb + s)), float(k * lg), float(k * lr), 0.f, float(offset), //
                            float(k * lb), float(k * (lg + s)), float(k * lr), 0.f, float(offset), //
                            float(k * lb), float(k * lg), float(k * (lr + s)), 0.f, float(offset), //
                            0.f, 0.f, 0.f, 1.f, 0.f};
    const cv::Mat m(4, 5, CV_32F, const_cast<float*>(coeffs));
    cv::Mat mat = wrap(frame);
    cv::transform(mat, mat, m);
}

} // namespace preview
