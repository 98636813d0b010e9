// Transpose: output axis k is input axis dim[k]; backward moves the errors the other way.
#include "layer_creators.h"

namespace caffe
{

namespace
{

int count_from(const std::vector<int>& shape, size_t start)
{
    int c = 1;
    for (size_t i = start; i < shape.size(); ++i)
        c *= shape[i];
    return c;
}

template <typename Dtype>
void copy_and_transpose(const std::vector<int>& in_shape, const std::vector<int>& out_shape,
    const std::vector<int>& order, const Dtype* src, Dtype* dst, size_t depth)
{
    const int in_step = count_from(in_shape, depth + 1);
    const int out_step = count_from(out_shape, size_t(order[depth]) + 1);
    if (in_shape[depth] <= 0)
        return;
    for (int i = 0; i < in_shape[depth]; ++i, src += in_step, dst += out_step) {
        if (depth + 1 < in_shape.size())
            copy_and_transpose(in_shape, out_shape, order, src, dst, depth + 1);
        else
            *dst = *src;
    }
}

template <typename Dtype> class TransposeLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override
    {
        const auto& dim = this->layer_param_.transpose_param().dim();
        const int n = dim.size();
        old2New_.assign(size_t(n), 0);
        // Each axis must appear exactly once, or the copy would leave holes and write twice.
        std::vector<bool> seen(size_t(n), false);
        for (int k = 0; k < n; ++k) {
            NN_CHECK(dim.Get(k) >= 0 && dim.Get(k) < n && !seen[size_t(dim.Get(k))],
                "transpose dim must be a permutation of 0 .. " << n - 1 << " (entry " << k << " is " << dim.Get(k)
                                                               << ")");
            seen[size_t(dim.Get(k))] = true;
            old2New_[size_t(dim.Get(k))] = k;
        }
        NN_CHECK(old2New_.size() > 2, "transpose layer does not make sens with less than 2 dimensions");
    }
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        NN_CHECK_EQ(int(old2New_.size()), bottom[0]->num_axes(), "Wrong number of dimensions in bottom blob\n");
        std::vector<int> shape(old2New_.size());
        for (size_t a = 0; a < old2New_.size(); ++a)
            shape[size_t(old2New_[a])] = bottom[0]->shape(int(a));
        top[0]->Reshape(shape);
        NN_CHECK_EQ(top[0]->count(), bottom[0]->count(), "");
    }
    const char* type() const override { return "Transpose"; }
    int MinBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        copy_and_transpose(
            bottom[0]->shape(), top[0]->shape(), old2New_, bottom[0]->cpu_data(), top[0]->mutable_cpu_data(), 0);
    }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>&,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        std::vector<int> reverse(old2New_.size(), 0);
        for (size_t a = 0; a < old2New_.size(); ++a)
            reverse[size_t(old2New_[a])] = int(a);
        copy_and_transpose(
            top[0]->shape(), bottom[0]->shape(), reverse, top[0]->cpu_diff(), bottom[0]->mutable_cpu_diff(), 0);
    }

private:
    std::vector<int> old2New_;
};

} // namespace

NN_DEFINE_CREATOR(Creator_TransposeLayer, TransposeLayer)

} // namespace caffe
