// Connectionist temporal classification loss over per-step class probabilities (T rows of C
// classes, blank = C-1) and one label string (0 a filler, labels 1..C-2), computed in log space.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace caffe
{

template <typename Dtype> class Blob;

// What the CTC loss layer offers beyond the framework's passes to a caller that holds it (no pass
// of a net calls it): reach it with dynamic_cast from the layer the registry made.
template <typename Dtype> class CTCLossFramewise {
public:
    virtual ~CTCLossFramewise() = default;
    // The frame-wise gradient into bottom 0, with one label per time step in bottom 1 (a negative
    // label matches no class); throws when asked to back-propagate into the labels.
    virtual void Backward_cpu_same_size(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
                                        const std::vector<Blob<Dtype>*>& bottom) = 0;
};

template <typename Dtype> struct LogFloatLimits;
template <> struct LogFloatLimits<float> {
    static constexpr float zero_log = -std::numeric_limits<float>::infinity();
    static bool is_zero_log(float v) { return v <= zero_log; }
};
template <> struct LogFloatLimits<double> {
    static constexpr double zero_log = -1e100;
    static bool is_zero_log(double v) { return v == zero_log; }
};

// A probability kept as its natural logarithm, with an explicit zero.
template <typename Dtype> struct LogFloat {
    Dtype value_ = 0;
    bool isZero_ = true;

    static Dtype expLimitUp() { return std::log(std::numeric_limits<Dtype>::max()); }
    static Dtype safe_exp(Dtype v)
    {
        if (LogFloatLimits<Dtype>::is_zero_log(v))
            return 0;
        if (v >= expLimitUp())
            return std::numeric_limits<Dtype>::max();
        return std::exp(v);
    }
    static Dtype safe_log(Dtype f)
    {
        return f > std::numeric_limits<Dtype>::min() ? std::log(f) : LogFloatLimits<Dtype>::zero_log;
    }
    static LogFloat zero() { return LogFloat(); }
    static LogFloat one()
    {
        LogFloat l;
        l.isZero_ = false;
        return l;
    }
    static LogFloat from_plain(Dtype x)
    {
        LogFloat l;
        if (x > std::numeric_limits<Dtype>::min()) {
            l.value_ = std::log(x);
            l.isZero_ = false;
        } else {
            l.value_ = x;
        }
        return l;
    }
    LogFloat operator*(const LogFloat& b) const
    {
        if (isZero_ || b.isZero_)
            return zero();
        LogFloat r;
        r.value_ = value_ + b.value_;
        r.isZero_ = false;
        return r;
    }
    LogFloat& operator+=(const LogFloat& b)
    {
        if (b.isZero_)
            return *this;
        if (isZero_) {
            *this = b;
            return *this;
        }
        const Dtype h = b.value_ <= value_ ? value_ : b.value_;
        const Dtype l = b.value_ <= value_ ? b.value_ : value_;
        value_ = h + safe_log(safe_exp(l - h) + Dtype(1));
        isZero_ = false;
        return *this;
    }
    Dtype plain() const { return isZero_ ? Dtype(0) : safe_exp(value_); }
};

template <typename Dtype> std::ostream& operator<<(std::ostream& os, const LogFloat<Dtype>& l)
{
    return os << l.plain() << "(value_ = " << l.value_ << " / isZero_ = " << (l.isZero_ ? "true" : "false") << ")";
}

} // namespace caffe
