// Less common framework layers: PReLU, MVN, SigmoidCrossEntropyLoss, MultinomialLogisticLoss,
// HingeLoss and DummyData.
#include "filler.h"
#include "layer_creators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace caffe
{

namespace
{

// y = max(0, x) + a_c min(0, x), one slope per channel (axis 1) or one for all.
template <typename Dtype> class PReLULayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        NN_CHECK_GE(bottom[0]->num_axes(), 2, "Number of axes of bottom blob must be >=2.");
        const PReLUParameter& p = this->layer_param_.prelu_param();
        shared_ = p.channel_shared();
        channels_ = bottom[0]->shape(1);
        const std::vector<int> shape = shared_ ? std::vector<int> {} : std::vector<int> { channels_ };
        if (!this->blobs_.empty()) {
            this->CheckParamShapes({ shape });
        } else {
            this->blobs_.push_back(std::make_shared<Blob<Dtype>>(shape));
            FillerParameter def;
            def.set_type("constant");
            def.set_value(0.25f);
            this->FillWeights(p.has_filler() ? p.filler() : def, this->blobs_[0].get());
        }
        this->param_propagate_down_.assign(1, true);
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_GE(bottom[0]->num_axes(), 2, "Number of axes of bottom blob must be >=2.");
        NN_CHECK_EQ(bottom[0]->shape(1), channels_, "");
        top[0]->ReshapeLike(*bottom[0]);
        dim_ = bottom[0]->count(2);
    }
    const char* type() const override { return "PReLU"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    Dtype slope(int c) const { return this->blobs_[0]->cpu_data()[shared_ ? 0 : c]; }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        for (int i = 0; i < bottom[0]->count(); ++i) {
            const int c = (i / dim_) % channels_;
            y[i] = std::max(x[i], Dtype(0)) + slope(c) * std::min(x[i], Dtype(0));
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* dy = top[0]->cpu_diff();
        if (this->param_propagate_down(0)) {
            Dtype* ds = this->blobs_[0]->mutable_cpu_diff();
            for (int i = 0; i < bottom[0]->count(); ++i)
                if (x[i] <= 0)
                    ds[shared_ ? 0 : (i / dim_) % channels_] += dy[i] * x[i];
        }
        if (propagate_down[0]) {
            Dtype* dx = bottom[0]->mutable_cpu_diff();
            for (int i = 0; i < bottom[0]->count(); ++i)
                dx[i] = dy[i] * (x[i] > 0 ? Dtype(1) : slope((i / dim_) % channels_));
        }
    }

private:
    bool shared_ = false;
    int channels_ = 0, dim_ = 1;
};

// Mean (and variance) normalisation per item, or per item and channel.
template <typename Dtype> class MVNLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        top[0]->ReshapeLike(*bottom[0]);
        const MVNParameter& p = this->layer_param_.mvn_param();
        const int n = bottom[0]->num_axes() > 0 ? bottom[0]->shape(0) : 1;
        num_ = p.across_channels() ? n : n * (bottom[0]->num_axes() > 1 ? bottom[0]->shape(1) : 1);
        NN_CHECK_GT(num_, 0, "MVN needs a non-empty input");
        dim_ = bottom[0]->count() / num_;
        NN_CHECK_GT(dim_, 0, "MVN needs a non-empty input");
        scale_.assign(size_t(num_), Dtype(0));
        spread_.assign(size_t(num_), Dtype(0));
    }
    const char* type() const override { return "MVN"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const MVNParameter& p = this->layer_param_.mvn_param();
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        for (int i = 0; i < num_; ++i) {
            Dtype mean = 0;
            for (int j = 0; j < dim_; ++j)
                mean += x[i * dim_ + j];
            mean /= Dtype(dim_);
            Dtype var = 0;
            for (int j = 0; j < dim_; ++j) {
                const Dtype c = x[i * dim_ + j] - mean;
                y[i * dim_ + j] = c;
                var += c * c;
            }
            var /= Dtype(dim_);
            spread_[size_t(i)] = std::sqrt(var);
            scale_[size_t(i)] = p.normalize_variance() ? spread_[size_t(i)] + Dtype(p.eps()) : Dtype(1);
            if (p.normalize_variance())
                for (int j = 0; j < dim_; ++j)
                    y[i * dim_ + j] /= scale_[size_t(i)];
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const MVNParameter& p = this->layer_param_.mvn_param();
        const Dtype* y = top[0]->cpu_data();
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        for (int i = 0; i < num_; ++i) {
            Dtype mean_dy = 0, mean_dy_y = 0;
            for (int j = 0; j < dim_; ++j) {
                mean_dy += dy[i * dim_ + j];
                mean_dy_y += dy[i * dim_ + j] * y[i * dim_ + j];
            }
            mean_dy /= Dtype(dim_);
            mean_dy_y /= Dtype(dim_);
            if (!p.normalize_variance()) {
                for (int j = 0; j < dim_; ++j)
                    dx[i * dim_ + j] = dy[i * dim_ + j] - mean_dy;
                continue;
            }
            // The exact derivative of (x - m) / (s + eps): the variance term carries (s + eps) / s.
            const Dtype s = spread_[size_t(i)], d = scale_[size_t(i)];
            const Dtype k = s > 0 ? d / s : Dtype(0);
            for (int j = 0; j < dim_; ++j)
                dx[i * dim_ + j] = (dy[i * dim_ + j] - mean_dy - y[i * dim_ + j] * mean_dy_y * k) / d;
        }
    }

private:
    int num_ = 0, dim_ = 0;
    std::vector<Dtype> scale_, spread_;
};

template <typename Dtype> class SigmoidCrossEntropyLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        NN_CHECK_EQ(bottom[0]->count(), bottom[1]->count(),
            "SIGMOID_CROSS_ENTROPY_LOSS layer inputs must have the same count.");
        outer_ = bottom[0]->num_axes() > 0 ? bottom[0]->shape(0) : 1;
        inner_ = outer_ > 0 ? bottom[0]->count() / outer_ : 0;
    }
    const char* type() const override { return "SigmoidCrossEntropyLoss"; }

protected:
    bool ignored(Dtype t) const
    {
        const LossParameter& p = this->layer_param_.loss_param();
        return p.has_ignore_label() && int(t) == p.ignore_label();
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* t = bottom[1]->cpu_data();
        Dtype loss = 0;
        int valid = 0;
        for (int i = 0; i < bottom[0]->count(); ++i) {
            if (ignored(t[i]))
                continue;
            const Dtype pos = x[i] >= 0 ? Dtype(1) : Dtype(0);
            loss -= x[i] * (t[i] - pos) - std::log1p(std::exp(x[i] - 2 * x[i] * pos));
            ++valid;
        }
        valid_ = valid;
        top[0]->mutable_cpu_data()[0] = loss / loss_normalizer<Dtype>(loss_normalization_mode(this->layer_param_.loss_param()), outer_, inner_, valid);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[1], this->type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* t = bottom[1]->cpu_data();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        const Dtype scale = top[0]->cpu_diff()[0] / loss_normalizer<Dtype>(loss_normalization_mode(this->layer_param_.loss_param()), outer_, inner_, valid_);
        for (int i = 0; i < bottom[0]->count(); ++i)
            dx[i] = ignored(t[i]) ? Dtype(0) : (Dtype(1) / (Dtype(1) + std::exp(-x[i])) - t[i]) * scale;
    }

private:
    int outer_ = 1, inner_ = 0, valid_ = 0;
};

// A loss over items of `dim` classes with one class label per item.
template <typename Dtype> class ItemLabelLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        NN_CHECK_EQ(bottom[1]->count(), bottom[0]->num(), "one label per item");
        NN_CHECK_GT(bottom[0]->num(), 0, "");
    }

protected:
    int label(const BV<Dtype>& bottom, int i, int dim) const
    {
        const int l = int(bottom[1]->cpu_data()[i]);
        NN_CHECK(l >= 0 && l < dim, "label " << l << " out of range [0, " << dim << ")");
        return l;
    }
};

// -log p(label) of probabilities, averaged over the items.
template <typename Dtype> class MultinomialLogisticLossLayer : public ItemLabelLossLayer<Dtype>
{
public:
    using ItemLabelLossLayer<Dtype>::ItemLabelLossLayer;
    const char* type() const override { return "MultinomialLogisticLoss"; }

protected:
    using ItemLabelLossLayer<Dtype>::label;
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int num = bottom[0]->num(), dim = bottom[0]->count() / num;
        Dtype loss = 0;
        for (int i = 0; i < num; ++i)
            loss -= std::log(std::max(bottom[0]->cpu_data()[i * dim + label(bottom, i, dim)], Dtype(1e-20)));
        top[0]->mutable_cpu_data()[0] = loss / Dtype(num);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[1], this->type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        const int num = bottom[0]->num(), dim = bottom[0]->count() / num;
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        caffe_set(bottom[0]->count(), Dtype(0), dx);
        const Dtype scale = -top[0]->cpu_diff()[0] / Dtype(num);
        for (int i = 0; i < num; ++i) {
            const int l = label(bottom, i, dim);
            dx[i * dim + l] = scale / std::max(bottom[0]->cpu_data()[i * dim + l], Dtype(1e-20));
        }
    }
};

// One-against-all hinge loss of scores, L1 or squared (L2), averaged over the items.
template <typename Dtype> class HingeLossLayer : public ItemLabelLossLayer<Dtype>
{
public:
    using ItemLabelLossLayer<Dtype>::ItemLabelLossLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        ItemLabelLossLayer<Dtype>::Reshape(bottom, top);
        margins_.ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "HingeLoss"; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int num = bottom[0]->num(), dim = bottom[0]->count() / num;
        Dtype* m = margins_.mutable_cpu_data();
        caffe_copy(bottom[0]->count(), bottom[0]->cpu_data(), m);
        for (int i = 0; i < num; ++i)
            m[i * dim + this->label(bottom, i, dim)] *= -1;
        Dtype loss = 0;
        for (int i = 0; i < bottom[0]->count(); ++i) {
            m[i] = std::max(Dtype(0), Dtype(1) + m[i]);
            loss += this->layer_param_.hinge_loss_param().norm() == HingeLossParameter_Norm_L2 ? m[i] * m[i] : m[i];
        }
        top[0]->mutable_cpu_data()[0] = loss / Dtype(num);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[1], this->type() << " Layer cannot backpropagate to label inputs.");
        if (!propagate_down[0])
            return;
        const int num = bottom[0]->num(), dim = bottom[0]->count() / num;
        const bool l2 = this->layer_param_.hinge_loss_param().norm() == HingeLossParameter_Norm_L2;
        const Dtype w = top[0]->cpu_diff()[0] / Dtype(num);
        const Dtype* m = margins_.cpu_data();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        for (int i = 0; i < bottom[0]->count(); ++i)
            dx[i] = l2 ? 2 * m[i] * w : (m[i] > 0 ? w : Dtype(0));
        for (int i = 0; i < num; ++i)
            dx[i * dim + int(bottom[1]->cpu_data()[i])] *= -1;
    }

private:
    Blob<Dtype> margins_;
};

// Tops of given shapes filled by fillers; a constant filler fills once, others every pass.
template <typename Dtype> class DummyDataLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>& top) override
    {
        const DummyDataParameter& p = this->layer_param_.dummy_data_param();
        const int n = int(top.size());
        const bool legacy = p.num_size() > 0;
        NN_CHECK(p.data_filler_size() == 0 || p.data_filler_size() == 1 || p.data_filler_size() == n,
            "Number of data fillers must be 0, 1 or equal to the number of tops: " << n);
        if (legacy) {
            NN_CHECK_EQ(p.shape_size(), 0, "Both shape and legacy fields were specified");
            for (int count : { p.num_size(), p.channels_size(), p.height_size(), p.width_size() })
                NN_CHECK(count == 1 || count == n, "legacy shapes must be given once or once per top");
        } else {
            NN_CHECK(p.shape_size() == 1 || p.shape_size() == n, "Number of shapes must be 1 or the number of tops");
        }
        fillers_.clear();
        refill_.clear();
        for (int i = 0; i < n; ++i) {
            FillerParameter f;
            f.set_type("constant");
            f.set_value(0);
            if (p.data_filler_size())
                f = p.data_filler(p.data_filler_size() == 1 ? 0 : i);
            fillers_.push_back(GetFiller<Dtype>(f));
            refill_.push_back(f.type() != "constant");
            if (legacy) {
                auto at = [&](const google::protobuf::RepeatedField<uint32_t>& r) {
                    const uint32_t v = r.Get(r.size() == 1 ? 0 : i);
                    NN_CHECK(v <= unsigned(INT_MAX), "shape entry out of range");
                    return int(v);
                };
                top[size_t(i)]->Reshape(at(p.num()), at(p.channels()), at(p.height()), at(p.width()));
            } else {
                top[size_t(i)]->Reshape(p.shape(p.shape_size() == 1 ? 0 : i));
            }
            if (!refill_.back())
                fillers_.back()->Fill(top[size_t(i)]);
        }
    }
    void Reshape(const BV<Dtype>&, const BV<Dtype>&) override { }
    const char* type() const override { return "DummyData"; }
    int ExactNumBottomBlobs() const override { return 0; }
    int MinTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>&, const BV<Dtype>& top) override
    {
        for (size_t i = 0; i < top.size(); ++i)
            if (refill_[i])
                fillers_[i]->Fill(top[i]);
    }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>&, const BV<Dtype>&) override { }

private:
    std::vector<std::unique_ptr<Filler<Dtype>>> fillers_;
    std::vector<bool> refill_;
};

} // namespace

NN_DEFINE_CREATOR(Creator_PReLULayer, PReLULayer)
NN_DEFINE_CREATOR(Creator_MVNLayer, MVNLayer)
NN_DEFINE_CREATOR(Creator_SigmoidCrossEntropyLossLayer, SigmoidCrossEntropyLossLayer)
NN_DEFINE_CREATOR(Creator_MultinomialLogisticLossLayer, MultinomialLogisticLossLayer)
NN_DEFINE_CREATOR(Creator_HingeLossLayer, HingeLossLayer)
NN_DEFINE_CREATOR(Creator_DummyDataLayer, DummyDataLayer)

} // namespace caffe
