// The framework's losses and scores a line model's training uses: SoftmaxWithLoss,
// EuclideanLoss and Accuracy.
#include "layer_creators.h"
#include "layer_factory.h"
#include "softmax_inside.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace caffe
{

namespace
{

template <typename Dtype> class SoftmaxWithLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::LayerSetUp(bottom, top);
        softmax_.SetUp(this->layer_param_, bottom[0]);
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        softmax_.Reshape();
        axis_ = bottom[0]->CanonicalAxisIndex(this->layer_param_.softmax_param().axis());
        outer_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_ + 1);
        NN_CHECK_EQ(int64_t(outer_) * inner_, int64_t(bottom[1]->count()),
            "Number of labels must match number of predictions; e.g., if softmax axis == 1 and prediction "
            "shape is (N, C, H, W), label count (number of labels) must be N*H*W, with integer values in "
            "{0, 1, ..., C-1}.");
        if (top.size() >= 2)
            top[1]->ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "SoftmaxWithLoss"; }
    int ExactNumTopBlobs() const override { return -1; }
    int MinTopBlobs() const override { return 1; }
    int MaxTopBlobs() const override { return 2; }

protected:
    Dtype normalizer(int valid) const
    {
        return loss_normalizer<Dtype>(softmax_.normalization(), outer_, inner_, valid);
    }
    int label_at(const Dtype* label, int i, int dim) const
    {
        const int l = int(label[i]);
        if (softmax_.ignored(l))
            return l;
        NN_CHECK(l >= 0 && l < dim, "label " << l << " out of range [0, " << dim << ")");
        return l;
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        softmax_.Forward();
        const Dtype* prob = softmax_.prob().cpu_data();
        const Dtype* label = bottom[1]->cpu_data();
        const int dim = outer_ ? softmax_.prob().count() / outer_ : 0;
        const int channels = bottom[0]->shape(axis_);
        Dtype loss = 0;
        int count = 0;
        for (int i = 0; i < outer_; ++i)
            for (int j = 0; j < inner_; ++j) {
                const int l = label_at(label, i * inner_ + j, channels);
                if (softmax_.ignored(l))
                    continue;
                loss -= std::log(std::max(prob[i * dim + l * inner_ + j], Dtype(FLT_MIN)));
                ++count;
            }
        top[0]->mutable_cpu_data()[0] = loss / normalizer(count);
        if (top.size() == 2)
            top[1]->ShareData(softmax_.prob());
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[1], this->type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        Dtype* diff = bottom[0]->mutable_cpu_diff();
        caffe_copy(softmax_.prob().count(), softmax_.prob().cpu_data(), diff);
        const Dtype* label = bottom[1]->cpu_data();
        const int dim = outer_ ? softmax_.prob().count() / outer_ : 0;
        const int channels = bottom[0]->shape(axis_);
        int count = 0;
        for (int i = 0; i < outer_; ++i)
            for (int j = 0; j < inner_; ++j) {
                const int l = label_at(label, i * inner_ + j, channels);
                if (softmax_.ignored(l)) {
                    for (int c = 0; c < channels; ++c)
                        diff[i * dim + c * inner_ + j] = 0;
                } else {
                    diff[i * dim + l * inner_ + j] -= 1;
                    ++count;
                }
            }
        caffe_scal(softmax_.prob().count(), top[0]->cpu_diff()[0] / normalizer(count), diff);
    }

private:
    SoftmaxInside<Dtype> softmax_;
    int axis_ = 1, outer_ = 0, inner_ = 0;
};

template <typename Dtype> class EuclideanLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        NN_CHECK_EQ(bottom[0]->count(), bottom[1]->count(), "Inputs must have the same dimension.");
        NN_CHECK_GT(bottom[0]->num_axes(), 0, "");
        diff_.ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "EuclideanLoss"; }
    bool AllowForceBackward(const int) const override { return true; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int count = bottom[0]->count();
        caffe_sub(count, bottom[0]->cpu_data(), bottom[1]->cpu_data(), diff_.mutable_cpu_data());
        const Dtype dot = caffe_cpu_dot(count, diff_.cpu_data(), diff_.cpu_data());
        top[0]->mutable_cpu_data()[0] = dot / Dtype(std::max(bottom[0]->shape(0), 1)) / Dtype(2);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        for (int i = 0; i < 2; ++i)
            if (propagate_down[size_t(i)]) {
                const Dtype sign = i == 0 ? 1 : -1;
                const Dtype alpha = sign * top[0]->cpu_diff()[0] / Dtype(std::max(bottom[size_t(i)]->shape(0), 1));
                caffe_cpu_axpby(bottom[size_t(i)]->count(), alpha, diff_.cpu_data(), Dtype(0),
                    bottom[size_t(i)]->mutable_cpu_diff());
            }
    }

private:
    Blob<Dtype> diff_;
};

template <typename Dtype> class AccuracyLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const AccuracyParameter& p = this->layer_param_.accuracy_param();
        top_k_ = int(p.top_k());
        axis_ = bottom[0]->CanonicalAxisIndex(p.axis());
        NN_CHECK_LE(top_k_, bottom[0]->count() / std::max(bottom[1]->count(), 1),
            "top_k must be less than or equal to the number of classes.");
        outer_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_ + 1);
        NN_CHECK_EQ(int64_t(outer_) * inner_, int64_t(bottom[1]->count()),
            "Number of labels must match number of predictions; e.g., if label axis == 1 and prediction "
            "shape is (N, C, H, W), label count (number of labels) must be N*H*W, with integer values in "
            "{0, 1, ..., C-1}.");
        top[0]->Reshape(std::vector<int> {});
        if (top.size() > 1)
            top[1]->Reshape(std::vector<int> { bottom[0]->shape(axis_) });
    }
    const char* type() const override { return "Accuracy"; }
    int ExactNumBottomBlobs() const override { return 2; }
    int MinTopBlobs() const override { return 1; }
    int MaxTopBlobs() const override { return 2; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const AccuracyParameter& p = this->layer_param_.accuracy_param();
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* label = bottom[1]->cpu_data();
        const int dim = outer_ ? bottom[0]->count() / outer_ : 0;
        const int classes = bottom[0]->shape(axis_);
        int correct = 0, count = 0;
        for (int i = 0; i < outer_; ++i)
            for (int j = 0; j < inner_; ++j) {
                const int l = int(label[i * inner_ + j]);
                if (p.has_ignore_label() && l == p.ignore_label())
                    continue;
                NN_CHECK(l >= 0 && l < classes, "label " << l << " out of range");
                ++count;
                const Dtype v = x[i * dim + l * inner_ + j];
                int greater = 0;
                for (int c = 0; c < classes && greater < top_k_; ++c)
                    if (x[i * dim + c * inner_ + j] > v)
                        ++greater;
                if (greater < top_k_)
                    ++correct;
            }
        top[0]->mutable_cpu_data()[0] = count ? Dtype(correct) / Dtype(count) : Dtype(0);
    }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>& propagate_down, const BV<Dtype>&) override
    {
        for (bool p : propagate_down)
            NN_CHECK(!p, "Accuracy layer cannot backpropagate");
    }

private:
    int top_k_ = 1, axis_ = 1, outer_ = 0, inner_ = 0;
};

} // namespace

NN_DEFINE_CREATOR(Creator_SoftmaxWithLossLayer, SoftmaxWithLossLayer)
NN_DEFINE_CREATOR(Creator_EuclideanLossLayer, EuclideanLossLayer)
NN_DEFINE_CREATOR(Creator_AccuracyLayer, AccuracyLayer)

} // namespace caffe
