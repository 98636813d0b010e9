// The framework's layer interface. The virtual operations keep the framework's slot order and
// end with the kit's Reset and RestartDataSequence. Layers are created only through the
// registry (layer_factory.h).
#pragma once

#include "blob.h"
#include "math_functions.h"

#include <memory>
#include <string>
#include <vector>

namespace caffe
{

template <typename Dtype> class Layer
{
public:
    explicit Layer(const LayerParameter& param);
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Checks the blob counts, sets the layer up, shapes the tops and sets their loss weights.
    void SetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top);

    virtual void LayerSetUp(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) { }
    virtual bool ShareInParallel() const { return false; }
    virtual void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) = 0;
    virtual void ToProto(LayerParameter* param, bool write_diff = false);
    virtual const char* type() const { return ""; }
    virtual int ExactNumBottomBlobs() const { return -1; }
    virtual int MinBottomBlobs() const { return -1; }
    virtual int MaxBottomBlobs() const { return -1; }
    virtual int ExactNumTopBlobs() const { return -1; }
    virtual int MinTopBlobs() const { return -1; }
    virtual int MaxTopBlobs() const { return -1; }
    virtual bool EqualNumBottomTopBlobs() const { return false; }
    virtual bool AutoTopBlobs() const { return false; }
    virtual bool AllowForceBackward(const int) const { return true; }

protected:
    virtual void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) = 0;
    virtual void Forward_gpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
    {
        Forward_cpu(bottom, top);
    }
    virtual void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom)
        = 0;
    virtual void Backward_gpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom)
    {
        Backward_cpu(top, propagate_down, bottom);
    }
    virtual void CheckBlobCounts(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top);
    // The filler's values into a weight blob just made, unless the weights come from elsewhere.
    void FillWeights(const FillerParameter& filler, Blob<Dtype>* blob);
    bool weights_unfilled_ = false;

public:
    virtual void Reset() { }
    virtual void RestartDataSequence() { }

    // Reshape, then the forward pass; returns the weighted loss of the tops.
    Dtype Forward(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top);
    void Backward(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom);

    std::vector<std::shared_ptr<Blob<Dtype>>>& blobs() { return blobs_; }
    // A layer that no backward pass follows (a network that only reads) may keep less between
    // the steps of its forward pass; its Backward then refuses. Takes effect at the next Reshape.
    void set_forward_only(bool on) { forward_only_ = on; }
    bool forward_only() const { return forward_only_; }
    // Weights made at set-up are left unfilled (and unallocated): the network shares them from
    // another right after.
    void leave_weights_unfilled() { weights_unfilled_ = true; }
    const LayerParameter& layer_param() const { return layer_param_; }
    Dtype loss(int top_index) const { return size_t(top_index) < loss_.size() ? loss_[size_t(top_index)] : Dtype(0); }
    void set_loss(int top_index, Dtype value)
    {
        if (loss_.size() <= size_t(top_index))
            loss_.resize(size_t(top_index) + 1, Dtype(0));
        loss_[size_t(top_index)] = value;
    }
    bool param_propagate_down(int param_id) const
    {
        return size_t(param_id) < param_propagate_down_.size() && param_propagate_down_[size_t(param_id)];
    }
    void set_param_propagate_down(int param_id, bool value)
    {
        if (param_propagate_down_.size() <= size_t(param_id))
            param_propagate_down_.resize(size_t(param_id) + 1, true);
        param_propagate_down_[size_t(param_id)] = value;
    }

protected:
    // Parameter blobs carried in by the description must have the shapes the layer would create.
    void CheckParamShapes(const std::vector<std::vector<int>>& expected) const;
    // The weights, and a bias of bias_size when bias_term: checked against those the description
    // carried in (true), else made and filled (false); learnt either way.
    bool SetUpWeights(const std::vector<int>& weight_shape, const FillerParameter& weight_filler, bool bias_term,
        int bias_size, const FillerParameter& bias_filler);
    void SetLossWeights(const std::vector<Blob<Dtype>*>& top);

    LayerParameter layer_param_;
    Phase phase_;
    std::vector<std::shared_ptr<Blob<Dtype>>> blobs_;
    std::vector<bool> param_propagate_down_;
    std::vector<Dtype> loss_;
    bool forward_only_ = false;
};

// The loss base: two bottoms (predictions, labels), one automatic scalar top, weight 1 unless
// the description gives one.
template <typename Dtype> class LossLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    int ExactNumBottomBlobs() const override { return 2; }
    bool AutoTopBlobs() const override { return true; }
    int ExactNumTopBlobs() const override { return 1; }
    bool AllowForceBackward(const int bottom_index) const override { return bottom_index != 1; }
};

std::string shape_text(const std::vector<int>& shape);

} // namespace caffe
