// Sum of the products of two equally sized blobs; each input's error is the other input
// scaled by the error held at the scalar output.
#include "layer_creators.h"

namespace caffe
{

namespace
{

template <typename Dtype> class SumOfProductLossLayer : public LossLayer<Dtype>
{
public:
    using LossLayer<Dtype>::LossLayer;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        LossLayer<Dtype>::Reshape(bottom, top);
        check(bottom);
    }
    const char* type() const override { return "SumOfProductLoss"; }
    bool AllowForceBackward(const int) const override { return true; }

protected:
    void check(const std::vector<Blob<Dtype>*>& bottom) const
    {
        NN_CHECK_EQ(bottom[0]->count(1), bottom[1]->count(1), "Inputs must have the same dimension.");
        // Equal per-item sizes with different item counts would read past the shorter input.
        NN_CHECK_EQ(bottom[0]->count(), bottom[1]->count(), "Inputs must have the same dimension.");
    }
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        check(bottom);
        top[0]->mutable_cpu_data()[0] = caffe_cpu_dot(bottom[0]->count(), bottom[0]->cpu_data(), bottom[1]->cpu_data());
    }
    void Forward_gpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { NN_NO_GPU; }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        const Dtype g = top[0]->cpu_diff()[0];
        if (propagate_down[0])
            caffe_cpu_axpby(bottom[0]->count(), g, bottom[1]->cpu_data(), Dtype(0), bottom[0]->mutable_cpu_diff());
        if (propagate_down[1])
            caffe_cpu_axpby(bottom[1]->count(), g, bottom[0]->cpu_data(), Dtype(0), bottom[1]->mutable_cpu_diff());
    }
    void Backward_gpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
        NN_NO_GPU;
    }
};

} // namespace

NN_DEFINE_CREATOR(Creator_SumOfProductLossLayer, SumOfProductLossLayer)

} // namespace caffe
