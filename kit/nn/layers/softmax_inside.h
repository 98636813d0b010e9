// The softmax a loss over class probabilities runs inside, and the label the loss ignores.
#pragma once

#include "layer_creators.h"
#include "layer_factory.h"

#include <memory>

namespace caffe
{

template <typename Dtype> class SoftmaxInside
{
public:
    // `param` is the loss's own, its softmax settings as the softmax takes them; the softmax
    // carries no loss weight of its own.
    void SetUp(LayerParameter param, Blob<Dtype>* input)
    {
        param.set_type("Softmax");
        param.clear_loss_weight();
        softmax_ = LayerRegistry<Dtype>::CreateLayer(param);
        bottom_ = { input };
        top_ = { &prob_ };
        softmax_->SetUp(bottom_, top_);
        const LossParameter& lp = param.loss_param();
        has_ignore_ = lp.has_ignore_label();
        ignore_ = lp.ignore_label();
        norm_ = loss_normalization_mode(lp);
    }
    void Reshape() { softmax_->Reshape(bottom_, top_); }
    void Forward() { softmax_->Forward(bottom_, top_); }

    Blob<Dtype>& prob() { return prob_; }
    const Blob<Dtype>& prob() const { return prob_; }
    bool ignored(int label) const { return has_ignore_ && label == ignore_; }
    LossParameter_NormalizationMode normalization() const { return norm_; }

private:
    std::shared_ptr<Layer<Dtype>> softmax_;
    Blob<Dtype> prob_;
    BV<Dtype> bottom_, top_;
    bool has_ignore_ = false;
    int ignore_ = 0;
    LossParameter_NormalizationMode norm_ = LossParameter_NormalizationMode_VALID;
};

} // namespace caffe
