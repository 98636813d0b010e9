// The softmax layer: a running-sum normalisation and, under the fast activations in single
// precision, the approximated exponential (1 + v/256)^256 (caffe_exp_in_place). The
// exponential's argument is clamped at -256, where the base reaches 0: below it the even power
// would grow again.
#include "layer_creators.h"
#include "math_functions.h"

#include <cmath>

namespace caffe
{

namespace
{

template <typename Dtype> class SoftmaxLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        softmax_axis_ = bottom[0]->CanonicalAxisIndex(this->layer_param_.softmax_param().axis());
        top[0]->ReshapeLike(*bottom[0]);
        const int channels = bottom[0]->shape(softmax_axis_);
        sum_multiplier_.Reshape(std::vector<int> { channels });
        caffe_set(channels, Dtype(1), sum_multiplier_.mutable_cpu_data());
        outer_num_ = bottom[0]->count(0, softmax_axis_);
        inner_num_ = bottom[0]->count(softmax_axis_ + 1);
        std::vector<int> scale_dims = bottom[0]->shape();
        scale_dims[size_t(softmax_axis_)] = 1;
        scale_.Reshape(scale_dims);
    }
    const char* type() const override { return "Softmax"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        const Activations activations = Caffe::activations();
        const Dtype* b = bottom[0]->cpu_data();
        Dtype* t = top[0]->mutable_cpu_data();
        Dtype* scale = scale_.mutable_cpu_data();
        const int channels = bottom[0]->shape(softmax_axis_);
        const int dim = channels * inner_num_;
        if (inner_num_ == 1) {
            int i = 0;
            for (; i + kRows <= outer_num_; i += kRows, b += kRows * dim, t += kRows * dim)
                forward_rows(activations, b, t, channels);
            for (; i < outer_num_; ++i, b += dim, t += dim)
                forward_row(activations, b, t, channels);
            return;
        }
        caffe_copy(bottom[0]->count(), b, t);
        for (int i = 0; i < outer_num_; ++i, b += dim, t += dim) {
            caffe_copy(inner_num_, b, scale);
            for (int j = 0; j < channels; ++j)
                for (int k = 0; k < inner_num_; ++k)
                    if (b[j * inner_num_ + k] > scale[k])
                        scale[k] = b[j * inner_num_ + k];
            // Each value less its position's largest, as the product of a column of ones with
            // the largest values would add -(0 + largest) to it, without a product's set-up
            // for every step of a line.
            for (int k = 0; k < inner_num_; ++k) {
                const Dtype largest = Dtype(0) + scale[k];
                Dtype* v = t + k;
                for (int j = 0; j < channels; ++j, v += inner_num_)
                    *v = *v - largest;
            }
            caffe_exp_in_place(activations, dim, t);
            // One sum per inner position, accumulated in channel order.
            for (int k = 0; k < inner_num_; ++k) {
                Dtype sum = 0;
                for (int j = 0; j < channels; ++j)
                    sum = t[j * inner_num_ + k] + sum;
                for (int j = 0; j < channels; ++j)
                    t[j * inner_num_ + k] = t[j * inner_num_ + k] / sum;
            }
        }
    }
    void Forward_gpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { NN_NO_GPU; }
    void Backward_cpu(const std::vector<Blob<Dtype>*>& top, const std::vector<bool>& propagate_down,
        const std::vector<Blob<Dtype>*>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const Dtype* top_diff = top[0]->cpu_diff();
        const Dtype* top_data = top[0]->cpu_data();
        Dtype* bottom_diff = bottom[0]->mutable_cpu_diff();
        Dtype* scale = scale_.mutable_cpu_data();
        const int channels = top[0]->shape(softmax_axis_);
        const int dim = channels * inner_num_;
        caffe_copy(top[0]->count(), top_diff, bottom_diff);
        for (int i = 0; i < outer_num_; ++i) {
            for (int k = 0; k < inner_num_; ++k)
                scale[k] = caffe_cpu_strided_dot<Dtype>(
                    channels, bottom_diff + i * dim + k, inner_num_, top_data + i * dim + k, inner_num_);
            caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, channels, inner_num_, 1, Dtype(-1),
                sum_multiplier_.cpu_data(), scale, Dtype(1), bottom_diff + i * dim);
        }
        caffe_mul(top[0]->count(), bottom_diff, top_data, bottom_diff);
    }
    void Backward_gpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
        NN_NO_GPU;
    }

private:
    // One position's channels side by side (a line's labels at one step): the same arithmetic
    // as the general case, each pass running along the row, where the subtraction and the
    // division go in vectors.
    static void forward_row(Activations activations, const Dtype* b, Dtype* t, int channels)
    {
        Dtype largest = b[0];
        for (int j = 1; j < channels; ++j)
            if (b[j] > largest)
                largest = b[j];
        largest = Dtype(0) + largest;
        for (int j = 0; j < channels; ++j)
            t[j] = b[j] - largest;
        caffe_exp_in_place(activations, channels, t);
        Dtype sum = 0;
        for (int j = 0; j < channels; ++j)
            sum = t[j] + sum;
        for (int j = 0; j < channels; ++j)
            t[j] = t[j] / sum;
    }

    // kRows positions' rows (one after another) as forward_row makes each: the largest value and
    // the sum of each row run over its channels in their order, the rows' chains side by side
    // (each comparison and addition waited on the one before it, a row at a time), and each row
    // exponentiated in its own place, as the fast curve takes a row's unaligned head exactly.
    static constexpr int kRows = 8;
    static void forward_rows(Activations activations, const Dtype* b, Dtype* t, int channels)
    {
        Dtype largest[kRows], sum[kRows];
        for (int r = 0; r < kRows; ++r)
            largest[r] = b[r * channels];
        for (int j = 1; j < channels; ++j)
            for (int r = 0; r < kRows; ++r)
                if (b[r * channels + j] > largest[r])
                    largest[r] = b[r * channels + j];
        for (int r = 0; r < kRows; ++r) {
            const Dtype l = Dtype(0) + largest[r];
            const Dtype* in = b + r * channels;
            Dtype* out = t + r * channels;
            for (int j = 0; j < channels; ++j)
                out[j] = in[j] - l;
            caffe_exp_in_place(activations, channels, out);
            sum[r] = 0;
        }
        for (int j = 0; j < channels; ++j)
            for (int r = 0; r < kRows; ++r)
                sum[r] = t[r * channels + j] + sum[r];
        for (int r = 0; r < kRows; ++r) {
            Dtype* out = t + r * channels;
            for (int j = 0; j < channels; ++j)
                out[j] = out[j] / sum[r];
        }
    }

    int outer_num_ = 0, inner_num_ = 0, softmax_axis_ = 1;
    Blob<Dtype> sum_multiplier_, scale_;
};

} // namespace

NN_DEFINE_ENGINE_CREATOR(GetSoftmaxLayer, SoftmaxLayer, softmax_param)

} // namespace caffe
