// The framework's recurrent base: a layer that describes an unrolled sub-network over T time
// steps (FillUnrolledNet and the name lists), builds and runs it, and carries the recurrent
// state from one forward pass to the next through its recurrent output blobs.
// Inputs: x (T, N, ...), cont (T, N), optionally x_static (N, ...).
#pragma once

#include "net.h"

namespace caffe
{

template <typename Dtype> class RecurrentLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    const char* type() const override { return "Recurrent"; }
    int MinBottomBlobs() const override
    {
        int min_bottoms = 2;
        if (this->layer_param_.recurrent_param().expose_hidden()) {
            std::vector<std::string> inputs;
            RecurrentInputBlobNames(&inputs);
            min_bottoms += int(inputs.size());
        }
        return min_bottoms;
    }
    int MaxBottomBlobs() const override { return MinBottomBlobs() + 1; }
    int ExactNumTopBlobs() const override
    {
        int num_tops = 1;
        if (this->layer_param_.recurrent_param().expose_hidden()) {
            std::vector<std::string> outputs;
            RecurrentOutputBlobNames(&outputs);
            num_tops += int(outputs.size());
        }
        return num_tops;
    }
    bool AllowForceBackward(const int bottom_index) const override { return bottom_index != 1; }
    void Reset() override;

    virtual void FillUnrolledNet(NetParameter* net_param) const = 0;
    virtual void RecurrentInputBlobNames(std::vector<std::string>* names) const = 0;
    virtual void RecurrentInputShapes(std::vector<BlobShape>* shapes) const = 0;
    virtual void RecurrentOutputBlobNames(std::vector<std::string>* names) const = 0;
    virtual void OutputBlobNames(std::vector<std::string>* names) const = 0;

    const Net<Dtype>* unrolled_net() const { return unrolled_net_.get(); }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override;

    std::unique_ptr<Net<Dtype>> unrolled_net_;
    int N_ = 0;
    int T_ = 0;
    bool static_input_ = false;
    int last_layer_index_ = 0;
    bool expose_hidden_ = false;
    std::vector<Blob<Dtype>*> recur_input_blobs_;
    std::vector<Blob<Dtype>*> recur_output_blobs_;
    std::vector<Blob<Dtype>*> output_blobs_;
    Blob<Dtype>* x_input_blob_ = nullptr;
    Blob<Dtype>* x_static_input_blob_ = nullptr;
    Blob<Dtype>* cont_input_blob_ = nullptr;
};

// The layer kinds an unrolled net is made of: inner products over `width` outputs without and
// with bias, the sum of a step's inputs, the scale by cont and the slice into time steps.
struct UnrolledLayerKinds {
    LayerParameter hidden;
    LayerParameter biased;
    LayerParameter sum;
    LayerParameter scale;
    LayerParameter slice;
};
UnrolledLayerKinds unrolled_layer_kinds(const RecurrentParameter& rp, int width);

// Adds a layer of the kind `proto` with its name, inputs and outputs.
LayerParameter* add_unrolled_layer(NetParameter* net_param, const LayerParameter& proto, const std::string& name,
    std::initializer_list<std::string> bottoms, std::initializer_list<std::string> tops);

// The slices over time whose outputs the caller names, one per step.
struct UnrolledSlices {
    LayerParameter* cont;
    LayerParameter* transformed_x;
};
// Adds the slice of cont, the input transform `weight` x + `bias` (to the blob `weight`_x), the
// static input's transform when there is one (`weight`_x_static) and the transform's slice.
UnrolledSlices add_input_transform(NetParameter* net_param, const UnrolledLayerKinds& kinds, const std::string& weight,
    const std::string& bias, int width, bool static_input);

} // namespace caffe
