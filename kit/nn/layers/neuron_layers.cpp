// Element-wise layers: ReLU, TanH, Sigmoid, Dropout, Power, Exp, Log, AbsVal, BNLL, Threshold.
// Each keeps its bottom's shape and may run in place.
#include "layer_creators.h"

#include <cmath>

namespace caffe
{

namespace
{

template <typename Dtype> class NeuronLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override { top[0]->ReshapeLike(*bottom[0]); }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }
};

// f(x) and its derivative from x and y (y = f(x), read before an in-place backward overwrites).
template <typename Dtype, typename F> class PointwiseLayer : public NeuronLayer<Dtype>
{
public:
    PointwiseLayer(const LayerParameter& param, const char* name)
        : NeuronLayer<Dtype>(param)
        , name_(name)
    {
    }
    const char* type() const override { return name_; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        const int count = bottom[0]->count();
        if (bottom[0] == top[0]) {
            saved_.ReshapeLike(*bottom[0]);
            caffe_copy(count, x, saved_.mutable_cpu_data());
        }
        for (int i = 0; i < count; ++i)
            y[i] = f_.forward(x[i]);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const Dtype* x = bottom[0] == top[0] ? saved_.cpu_data() : bottom[0]->cpu_data();
        const Dtype* y = top[0]->cpu_data();
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        const int count = bottom[0]->count();
        for (int i = 0; i < count; ++i)
            dx[i] = dy[i] * f_.derivative(x[i], y[i]);
    }
    F f_;
    Blob<Dtype> saved_;

private:
    const char* name_;
};

template <typename Dtype> struct ReLUF {
    Dtype slope = 0;
    Dtype forward(Dtype x) const { return std::max(x, Dtype(0)) + slope * std::min(x, Dtype(0)); }
    Dtype derivative(Dtype x, Dtype) const { return x > 0 ? Dtype(1) : slope; }
};
template <typename Dtype> struct TanHF {
    Dtype forward(Dtype x) const { return std::tanh(x); }
    Dtype derivative(Dtype, Dtype y) const { return 1 - y * y; }
};
template <typename Dtype> struct SigmoidF {
    Dtype forward(Dtype x) const { return Dtype(0.5) * std::tanh(Dtype(0.5) * x) + Dtype(0.5); }
    Dtype derivative(Dtype, Dtype y) const { return y * (1 - y); }
};
template <typename Dtype> struct AbsValF {
    Dtype forward(Dtype x) const { return std::abs(x); }
    Dtype derivative(Dtype x, Dtype) const { return Dtype((x > 0) - (x < 0)); }
};
template <typename Dtype> struct BNLLF {
    Dtype forward(Dtype x) const { return x > 0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }
    Dtype derivative(Dtype x, Dtype) const
    {
        const Dtype e = std::exp(std::min(x, Dtype(50)));
        return e / (e + 1);
    }
};
// y = (shift + scale x)^power.
template <typename Dtype> struct PowerF {
    Dtype power = 1, scale = 1, shift = 0;
    Dtype forward(Dtype x) const { return std::pow(shift + scale * x, power); }
    Dtype derivative(Dtype x, Dtype y) const
    {
        if (scale == 0 || power == 0)
            return 0;
        if (power == 1)
            return scale;
        if (power == 2)
            return 2 * scale * (shift + scale * x);
        return power * scale * y / (shift + scale * x);
    }
};
// y = base^(shift + scale x); base -1 means e.
template <typename Dtype> struct ExpF {
    Dtype inner_scale = 1, outer_scale = 1;
    Dtype forward(Dtype x) const { return outer_scale * std::exp(inner_scale * x); }
    Dtype derivative(Dtype, Dtype y) const { return inner_scale * y; }
};
// y = log_base(shift + scale x).
template <typename Dtype> struct LogF {
    Dtype base_scale = 1, input_scale = 1, input_shift = 0;
    Dtype forward(Dtype x) const { return std::log(input_shift + input_scale * x) * base_scale; }
    Dtype derivative(Dtype x, Dtype) const { return input_scale * base_scale / (input_shift + input_scale * x); }
};

template <typename Dtype> class ReLULayer : public PointwiseLayer<Dtype, ReLUF<Dtype>>
{
public:
    explicit ReLULayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, ReLUF<Dtype>>(p, "ReLU")
    {
        this->f_.slope = Dtype(p.relu_param().negative_slope());
    }
};
template <typename Dtype> class TanHLayer : public PointwiseLayer<Dtype, TanHF<Dtype>>
{
public:
    explicit TanHLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, TanHF<Dtype>>(p, "TanH")
    {
    }
};
template <typename Dtype> class SigmoidLayer : public PointwiseLayer<Dtype, SigmoidF<Dtype>>
{
public:
    explicit SigmoidLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, SigmoidF<Dtype>>(p, "Sigmoid")
    {
    }
};
template <typename Dtype> class AbsValLayer : public PointwiseLayer<Dtype, AbsValF<Dtype>>
{
public:
    explicit AbsValLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, AbsValF<Dtype>>(p, "AbsVal")
    {
    }
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_NE(top[0], bottom[0], this->type() << " Layer does not allow in-place computation.");
    }
};
template <typename Dtype> class BNLLLayer : public PointwiseLayer<Dtype, BNLLF<Dtype>>
{
public:
    explicit BNLLLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, BNLLF<Dtype>>(p, "BNLL")
    {
    }
};
template <typename Dtype> class PowerLayer : public PointwiseLayer<Dtype, PowerF<Dtype>>
{
public:
    explicit PowerLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, PowerF<Dtype>>(p, "Power")
    {
        this->f_.power = Dtype(p.power_param().power());
        this->f_.scale = Dtype(p.power_param().scale());
        this->f_.shift = Dtype(p.power_param().shift());
    }
};
template <typename Dtype> class ExpLayer : public PointwiseLayer<Dtype, ExpF<Dtype>>
{
public:
    explicit ExpLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, ExpF<Dtype>>(p, "Exp")
    {
        const Dtype base = Dtype(p.exp_param().base());
        if (base != Dtype(-1))
            NN_CHECK_GT(base, Dtype(0), "base must be strictly positive.");
        const Dtype log_base = base == Dtype(-1) ? Dtype(1) : std::log(base);
        NN_CHECK(!std::isnan(log_base), "NaN result: log(base) = log(" << base << ") = " << log_base);
        NN_CHECK(!std::isinf(log_base), "Inf result: log(base) = log(" << base << ") = " << log_base);
        this->f_.inner_scale = log_base * Dtype(p.exp_param().scale());
        this->f_.outer_scale
            = Dtype(p.exp_param().shift()) == 0 ? Dtype(1) : std::exp(log_base * Dtype(p.exp_param().shift()));
    }
};
template <typename Dtype> class LogLayer : public PointwiseLayer<Dtype, LogF<Dtype>>
{
public:
    explicit LogLayer(const LayerParameter& p)
        : PointwiseLayer<Dtype, LogF<Dtype>>(p, "Log")
    {
        const Dtype base = Dtype(p.log_param().base());
        if (base != Dtype(-1))
            NN_CHECK_GT(base, Dtype(0), "base must be strictly positive.");
        const Dtype log_base = base == Dtype(-1) ? Dtype(1) : std::log(base);
        NN_CHECK(!std::isnan(log_base), "NaN result: log(base) = log(" << base << ") = " << log_base);
        NN_CHECK(!std::isinf(log_base), "Inf result: log(base) = log(" << base << ") = " << log_base);
        this->f_.base_scale = Dtype(1) / log_base;
        NN_CHECK(!std::isnan(this->f_.base_scale), "");
        this->f_.input_scale = Dtype(p.log_param().scale());
        this->f_.input_shift = Dtype(p.log_param().shift());
    }
};

template <typename Dtype> class ThresholdLayer : public NeuronLayer<Dtype>
{
public:
    using NeuronLayer<Dtype>::NeuronLayer;
    const char* type() const override { return "Threshold"; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype t = Dtype(this->layer_param_.threshold_param().threshold());
        for (int i = 0; i < bottom[0]->count(); ++i)
            top[0]->mutable_cpu_data()[i] = bottom[0]->cpu_data()[i] > t ? Dtype(1) : Dtype(0);
    }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>& propagate_down, const BV<Dtype>&) override
    {
        NN_CHECK(!propagate_down[0], "Threshold Layer cannot backpropagate.");
    }
};

// Training drops each value with probability p and scales the rest by 1/(1-p); testing passes.
template <typename Dtype> class DropoutLayer : public NeuronLayer<Dtype>
{
public:
    using NeuronLayer<Dtype>::NeuronLayer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        threshold_ = Dtype(this->layer_param_.dropout_param().dropout_ratio());
        NN_CHECK_GE(threshold_, Dtype(0), "");
        NN_CHECK_LT(threshold_, Dtype(1), "");
        scale_ = Dtype(1) / (Dtype(1) - threshold_);
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NeuronLayer<Dtype>::Reshape(bottom, top);
        rand_vec_.Reshape(bottom[0]->shape());
    }
    const char* type() const override { return "Dropout"; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int count = bottom[0]->count();
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        if (this->phase_ == TRAIN) {
            unsigned int* mask = rand_vec_.mutable_cpu_data();
            caffe_rng_bernoulli(count, Dtype(1) - threshold_, mask);
            for (int i = 0; i < count; ++i)
                y[i] = x[i] * Dtype(mask[i]) * scale_;
        } else {
            caffe_copy(count, x, y);
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const int count = bottom[0]->count();
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        if (this->phase_ == TRAIN) {
            const unsigned int* mask = rand_vec_.cpu_data();
            for (int i = 0; i < count; ++i)
                dx[i] = dy[i] * Dtype(mask[i]) * scale_;
        } else {
            caffe_copy(count, dy, dx);
        }
    }

private:
    Blob<unsigned int> rand_vec_;
    Dtype threshold_ = Dtype(0.5), scale_ = 2;
};

} // namespace

NN_DEFINE_ENGINE_CREATOR(GetReLULayer, ReLULayer, relu_param)
NN_DEFINE_ENGINE_CREATOR(GetSigmoidLayer, SigmoidLayer, sigmoid_param)
NN_DEFINE_ENGINE_CREATOR(GetTanHLayer, TanHLayer, tanh_param)
NN_DEFINE_CREATOR(Creator_AbsValLayer, AbsValLayer)
NN_DEFINE_CREATOR(Creator_BNLLLayer, BNLLLayer)
NN_DEFINE_CREATOR(Creator_PowerLayer, PowerLayer)
NN_DEFINE_CREATOR(Creator_ExpLayer, ExpLayer)
NN_DEFINE_CREATOR(Creator_LogLayer, LogLayer)
NN_DEFINE_CREATOR(Creator_ThresholdLayer, ThresholdLayer)
NN_DEFINE_CREATOR(Creator_DropoutLayer, DropoutLayer)

} // namespace caffe
