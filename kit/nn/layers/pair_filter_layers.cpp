// The framework's ContrastiveLoss, Filter, SPP (spatial pyramid pooling) and InfogainLoss.
#include "io.h"
#include "layer_creators.h"
#include "layer_factory.h"
#include "softmax_inside.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace caffe
{

namespace
{

// Pairs (a, b) with a similarity flag y: y ? d^2 : max(margin - d, 0)^2 (legacy: max(margin - d^2, 0)),
// summed over the batch and divided by 2N.
template <typename Dtype> class ContrastiveLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        NN_CHECK_EQ(bottom[0]->num_axes(), bottom[1]->num_axes(), "");
        NN_CHECK_EQ(bottom[0]->shape(0), bottom[1]->shape(0), "");
        NN_CHECK_EQ(bottom[0]->count(), bottom[1]->count(), "");
        for (int i = 2; i < bottom[0]->num_axes(); ++i)
            NN_CHECK_EQ(bottom[0]->shape(i), 1, "");
        NN_CHECK_EQ(bottom[2]->count(), bottom[0]->shape(0), "");
        diff_.ReshapeLike(*bottom[0]);
        dist_sq_.Reshape(std::vector<int> { bottom[0]->shape(0) });
    }
    const char* type() const override { return "ContrastiveLoss"; }
    int ExactNumBottomBlobs() const override { return 3; }
    bool AllowForceBackward(const int bottom_index) const override { return bottom_index != 2; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const ContrastiveLossParameter& p = this->layer_param_.contrastive_loss_param();
        const int num = bottom[0]->shape(0);
        const int channels = num ? bottom[0]->count() / num : 0;
        caffe_sub(bottom[0]->count(), bottom[0]->cpu_data(), bottom[1]->cpu_data(), diff_.mutable_cpu_data());
        const Dtype margin = Dtype(p.margin());
        const Dtype* y = bottom[2]->cpu_data();
        Dtype* dsq = dist_sq_.mutable_cpu_data();
        Dtype loss = 0;
        for (int i = 0; i < num; ++i) {
            dsq[i] = caffe_cpu_dot(channels, diff_.cpu_data() + i * channels, diff_.cpu_data() + i * channels);
            if (y[i] != 0)
                loss += dsq[i];
            else if (p.legacy_version())
                loss += std::max(margin - dsq[i], Dtype(0));
            else {
                const Dtype m = std::max(margin - std::sqrt(dsq[i]), Dtype(0));
                loss += m * m;
            }
        }
        top[0]->mutable_cpu_data()[0] = num ? loss / Dtype(num) / Dtype(2) : Dtype(0);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[2], this->type() << " Layer cannot backpropagate to similarity inputs.");
        const ContrastiveLossParameter& p = this->layer_param_.contrastive_loss_param();
        const int num = bottom[0]->shape(0);
        if (!num)
            return;
        const int channels = bottom[0]->count() / num;
        const Dtype margin = Dtype(p.margin());
        const Dtype* y = bottom[2]->cpu_data();
        const Dtype* dsq = dist_sq_.cpu_data();
        for (int b = 0; b < 2; ++b) {
            if (!propagate_down[size_t(b)])
                continue;
            const Dtype alpha = (b == 0 ? 1 : -1) * top[0]->cpu_diff()[0] / Dtype(num);
            Dtype* out = bottom[size_t(b)]->mutable_cpu_diff();
            for (int i = 0; i < num; ++i) {
                const Dtype* d = diff_.cpu_data() + i * channels;
                Dtype* o = out + i * channels;
                if (y[i] != 0) {
                    caffe_cpu_axpby(channels, alpha, d, Dtype(0), o);
                    continue;
                }
                Dtype m, beta;
                if (p.legacy_version()) {
                    m = margin - dsq[i];
                    beta = -alpha;
                } else {
                    // The small constant keeps coincident pairs finite, as the framework does.
                    const Dtype dist = std::sqrt(dsq[i]);
                    m = margin - dist;
                    beta = -alpha * m / (dist + Dtype(1e-4));
                }
                if (m > 0)
                    caffe_cpu_axpby(channels, beta, d, Dtype(0), o);
                else
                    caffe_set(channels, Dtype(0), o);
            }
        }
    }

private:
    Blob<Dtype> diff_, dist_sq_;
};

// Keeps the items (first-axis rows) whose selector, the last bottom, is non-zero.
template <typename Dtype> class FilterLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_EQ(top.size(), bottom.size() - 1, "Top.size() should be equal to bottom.size() - 1");
        first_reshape_ = true;
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Blob<Dtype>& sel = *bottom.back();
        NN_CHECK_GE(sel.num_axes(), 1, "Selector blob must have at least one axis");
        for (int i = 1; i < sel.num_axes(); ++i)
            NN_CHECK_EQ(sel.shape(i), 1, "Selector blob dimensions must be singletons (1), except the first");
        for (size_t i = 0; i + 1 < bottom.size(); ++i) {
            NN_CHECK_GE(bottom[i]->num_axes(), 1, "Each bottom must have at least one axis");
            NN_CHECK_EQ(sel.shape(0), bottom[i]->shape(0),
                "Each bottom should have the same 0th dimension as the selector blob");
        }
        indices_.clear();
        const Dtype* s = sel.cpu_data();
        for (int n = 0; n < sel.shape(0); ++n)
            if (s[n] != 0)
                indices_.push_back(n);
        // At set-up the selector holds no data yet: the tops take the full batch until the first pass.
        int kept = int(indices_.size());
        if (first_reshape_) {
            kept = sel.shape(0);
            first_reshape_ = false;
        }
        for (size_t t = 0; t < top.size(); ++t) {
            std::vector<int> shape = bottom[t]->shape();
            shape[0] = kept;
            top[t]->Reshape(shape);
        }
    }
    const char* type() const override { return "Filter"; }
    int MinBottomBlobs() const override { return 2; }
    int MinTopBlobs() const override { return 1; }
    bool AllowForceBackward(const int bottom_index) const override
    {
        return bottom_index != this->layer_param_.bottom_size() - 1;
    }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        for (size_t t = 0; t < top.size(); ++t) {
            const int dim = bottom[t]->shape(0) ? bottom[t]->count() / bottom[t]->shape(0) : 0;
            const Dtype* x = bottom[t]->cpu_data();
            Dtype* y = top[t]->mutable_cpu_data();
            for (size_t k = 0; k < indices_.size(); ++k)
                caffe_copy(dim, x + indices_[k] * dim, y + int(k) * dim);
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down.back(), this->type() << " Layer cannot backpropagate to filter index inputs");
        for (size_t t = 0; t < top.size(); ++t) {
            if (!propagate_down[t])
                continue;
            const int dim = bottom[t]->shape(0) ? bottom[t]->count() / bottom[t]->shape(0) : 0;
            Dtype* dx = bottom[t]->mutable_cpu_diff();
            caffe_set(bottom[t]->count(), Dtype(0), dx);
            const Dtype* dy = top[t]->cpu_diff();
            for (size_t k = 0; k < indices_.size(); ++k)
                caffe_copy(dim, dy + int(k) * dim, dx + indices_[k] * dim);
        }
    }

private:
    bool first_reshape_ = true;
    std::vector<int> indices_;
};

// pyramid_height levels of pooling; level l has 2^l bins per side, its kernel and stride cover
// the input with the remainder split as padding. Levels are flattened and concatenated.
template <typename Dtype> class SPPLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        const SPPParameter& p = this->layer_param_.spp_param();
        NN_CHECK_GE(p.pyramid_height(), 1u, "pyramid_height must be at least 1");
        NN_CHECK_LE(p.pyramid_height(), 16u, "pyramid_height too large");
        NN_CHECK(p.pool() != SPPParameter_PoolMethod_STOCHASTIC, "Stochastic pooling is not available in this build");
        h_ = w_ = -1;
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_EQ(
            bottom[0]->num_axes(), 4, "Input must have 4 axes, corresponding to (num, channels, height, width)");
        const int h = bottom[0]->shape(2), w = bottom[0]->shape(3);
        NN_CHECK(h > 0 && w > 0, "Input dimensions cannot be zero.");
        const int levels = int(this->layer_param_.spp_param().pyramid_height());
        const bool fresh = h != h_ || w != w_;
        if (fresh) {
            // The per-level geometry follows the input size: rebuild the pooling layers.
            h_ = h;
            w_ = w;
            pools_.clear();
            inputs_.clear();
            outputs_.clear();
            for (int l = 0; l < levels; ++l) {
                pools_.push_back(LayerRegistry<Dtype>::CreateLayer(level_param(l)));
                inputs_.push_back(std::make_unique<Blob<Dtype>>());
                outputs_.push_back(std::make_unique<Blob<Dtype>>());
            }
        }
        int total = 0;
        for (size_t l = 0; l < size_t(levels); ++l) {
            inputs_[l]->ReshapeLike(*bottom[0]);
            inputs_[l]->ShareData(*bottom[0]);
            const BV<Dtype> b { inputs_[l].get() }, t { outputs_[l].get() };
            if (fresh)
                pools_[l]->SetUp(b, t);
            else
                pools_[l]->Reshape(b, t);
            total += outputs_[l]->count(1);
        }
        if (levels == 1)
            top[0]->ReshapeLike(*outputs_[0]);
        else
            top[0]->Reshape(std::vector<int> { bottom[0]->shape(0), total });
    }
    const char* type() const override { return "SPP"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    LayerParameter level_param(int level) const
    {
        const SPPParameter& p = this->layer_param_.spp_param();
        const int bins = 1 << level;
        const int kh = (h_ + bins - 1) / bins, kw = (w_ + bins - 1) / bins;
        LayerParameter lp;
        lp.set_name(this->layer_param_.name() + "_level" + std::to_string(level));
        lp.set_type("Pooling");
        PoolingParameter* pp = lp.mutable_pooling_param();
        pp->set_kernel_h(uint32_t(kh));
        pp->set_kernel_w(uint32_t(kw));
        pp->set_stride_h(uint32_t(kh));
        pp->set_stride_w(uint32_t(kw));
        pp->set_pad_h(uint32_t((kh * bins - h_ + 1) / 2));
        pp->set_pad_w(uint32_t((kw * bins - w_ + 1) / 2));
        pp->set_pool(p.pool() == SPPParameter_PoolMethod_AVE ? PoolingParameter_PoolMethod_AVE
                                                             : PoolingParameter_PoolMethod_MAX);
        return lp;
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int num = bottom[0]->shape(0);
        const int total = num ? top[0]->count() / num : 0;
        Dtype* y = top[0]->mutable_cpu_data();
        int offset = 0;
        for (size_t l = 0; l < pools_.size(); ++l) {
            pools_[l]->Forward({ inputs_[l].get() }, { outputs_[l].get() });
            const int dim = outputs_[l]->count(1);
            for (int n = 0; n < num; ++n)
                caffe_copy(dim, outputs_[l]->cpu_data() + n * dim, y + n * total + offset);
            offset += dim;
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const int num = bottom[0]->shape(0);
        const int total = num ? top[0]->count() / num : 0;
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        caffe_set(bottom[0]->count(), Dtype(0), dx);
        int offset = 0;
        for (size_t l = 0; l < pools_.size(); ++l) {
            const int dim = outputs_[l]->count(1);
            Dtype* ody = outputs_[l]->mutable_cpu_diff();
            for (int n = 0; n < num; ++n)
                caffe_copy(dim, dy + n * total + offset, ody + n * dim);
            offset += dim;
            pools_[l]->Backward({ outputs_[l].get() }, { true }, { inputs_[l].get() });
            caffe_axpy(bottom[0]->count(), Dtype(1), inputs_[l]->cpu_diff(), dx);
        }
    }

private:
    int h_ = -1, w_ = -1;
    std::vector<std::shared_ptr<Layer<Dtype>>> pools_;
    std::vector<std::unique_ptr<Blob<Dtype>>> inputs_, outputs_;
};

// Softmax over `axis`, then -sum_l H[label, l] log p_l per position, normalized like SoftmaxWithLoss.
// H comes from a third bottom or from a binary BlobProto file.
template <typename Dtype> class InfogainLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::LayerSetUp(bottom, top);
        LayerParameter softmax_param(this->layer_param_);
        softmax_param.mutable_softmax_param()->set_axis(this->layer_param_.infogain_loss_param().axis());
        softmax_.SetUp(softmax_param, bottom[0]);
        if (bottom.size() < 3) {
            const InfogainLossParameter& p = this->layer_param_.infogain_loss_param();
            NN_CHECK(p.has_source(), "Infogain matrix source must be specified.");
            BlobProto proto;
            NN_CHECK(ReadProtoFromBinaryFile(p.source(), &proto),
                "Infogain matrix source " << p.source() << " is not a readable BlobProto file");
            infogain_.FromProto(proto);
        }
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        softmax_.Reshape();
        axis_ = bottom[0]->CanonicalAxisIndex(this->layer_param_.infogain_loss_param().axis());
        outer_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_ + 1);
        NN_CHECK_EQ(int64_t(outer_) * inner_, int64_t(bottom[1]->count()),
            "Number of labels must match the number of predictions; e.g., if infogain axis == 1 and "
            "prediction shape is (N, C, H, W), label count (number of labels) must be N*H*W, with integer "
            "values in {0, 1, ..., C-1}.");
        labels_ = bottom[0]->shape(axis_);
        const Blob<Dtype>& h = bottom.size() < 3 ? infogain_ : *bottom[2];
        NN_CHECK_EQ(int64_t(h.count()), int64_t(labels_) * labels_,
            "Infogain matrix must be of size " << labels_ << "x" << labels_);
        if (top.size() >= 2)
            top[1]->ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "InfogainLoss"; }
    int ExactNumBottomBlobs() const override { return -1; }
    int MinBottomBlobs() const override { return 2; }
    int MaxBottomBlobs() const override { return 3; }
    int ExactNumTopBlobs() const override { return -1; }
    int MinTopBlobs() const override { return 1; }
    int MaxTopBlobs() const override { return 2; }
    bool AllowForceBackward(const int bottom_index) const override { return bottom_index == 0; }

protected:
    Dtype normalizer(int valid) const
    {
        return loss_normalizer<Dtype>(softmax_.normalization(), outer_, inner_, valid);
    }
    // The label at position i, or -1 for an ignored one.
    int label_at(const Dtype* label, int i) const
    {
        const int l = int(label[i]);
        if (softmax_.ignored(l))
            return -1;
        NN_CHECK(l >= 0 && l < labels_, "label " << l << " out of range [0, " << labels_ << ")");
        return l;
    }
    const Dtype* matrix(const BV<Dtype>& bottom) const
    {
        return bottom.size() < 3 ? infogain_.cpu_data() : bottom[2]->cpu_data();
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        softmax_.Forward();
        const Dtype* prob = softmax_.prob().cpu_data();
        const Dtype* label = bottom[1]->cpu_data();
        const Dtype* h = matrix(bottom);
        const int dim = outer_ ? softmax_.prob().count() / outer_ : 0;
        Dtype loss = 0;
        int count = 0;
        for (int i = 0; i < outer_; ++i)
            for (int j = 0; j < inner_; ++j) {
                const int l = label_at(label, i * inner_ + j);
                if (l < 0)
                    continue;
                for (int k = 0; k < labels_; ++k)
                    loss -= h[l * labels_ + k] * std::log(std::max(prob[i * dim + k * inner_ + j], Dtype(FLT_MIN)));
                ++count;
            }
        top[0]->mutable_cpu_data()[0] = loss / normalizer(count);
        if (top.size() == 2)
            top[1]->ShareData(softmax_.prob());
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[1], this->type() << " Layer cannot backpropagate to label inputs.");
        NN_CHECK(propagate_down.size() < 3 || !propagate_down[2],
            this->type() << " Layer cannot backpropagate to infogain inputs.");
        if (!propagate_down[0])
            return;
        const Dtype* prob = softmax_.prob().cpu_data();
        const Dtype* label = bottom[1]->cpu_data();
        const Dtype* h = matrix(bottom);
        Dtype* diff = bottom[0]->mutable_cpu_diff();
        const int dim = outer_ ? softmax_.prob().count() / outer_ : 0;
        int count = 0;
        for (int i = 0; i < outer_; ++i)
            for (int j = 0; j < inner_; ++j) {
                const int l = label_at(label, i * inner_ + j);
                if (l < 0) {
                    for (int k = 0; k < labels_; ++k)
                        diff[i * dim + k * inner_ + j] = 0;
                    continue;
                }
                Dtype row = 0;
                for (int k = 0; k < labels_; ++k)
                    row += h[l * labels_ + k];
                for (int k = 0; k < labels_; ++k)
                    diff[i * dim + k * inner_ + j] = prob[i * dim + k * inner_ + j] * row - h[l * labels_ + k];
                ++count;
            }
        caffe_scal(bottom[0]->count(), top[0]->cpu_diff()[0] / normalizer(count), diff);
    }

private:
    SoftmaxInside<Dtype> softmax_;
    Blob<Dtype> infogain_;
    int axis_ = 1, outer_ = 0, inner_ = 0, labels_ = 0;
};

} // namespace

NN_DEFINE_CREATOR(Creator_ContrastiveLossLayer, ContrastiveLossLayer)
NN_DEFINE_CREATOR(Creator_FilterLayer, FilterLayer)
NN_DEFINE_CREATOR(Creator_SPPLayer, SPPLayer)
NN_DEFINE_CREATOR(Creator_InfogainLossLayer, InfogainLossLayer)

} // namespace caffe
