// The framework's structural layers: Input, InnerProduct, Concat, Split, Slice, Reshape,
// Flatten, Eltwise, Scale, Bias, Silence, Reduction, Tile, Embed, ArgMax, BatchNorm.
#include "filler.h"
#include "layer_creators.h"
#include "weight_matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <numeric>

namespace caffe
{

namespace
{

// The blocks of parts that lie side by side along an axis of a whole (Concat's inputs, Slice's
// outputs): for each part i and each of the `num` outer blocks, copy(i, the block's offset in the
// part, its offset in the whole, its count).
template <typename Dtype, class Copy>
void for_each_part_block(const BV<Dtype>& parts, int axis, int whole_axis, int num, int inner, Copy copy)
{
    int offset = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const int ax = parts[i]->shape(axis);
        for (int n = 0; n < num; ++n)
            copy(i, n * ax * inner, (n * whole_axis + offset) * inner, ax * inner);
        offset += ax;
    }
}

template <typename Dtype> class InputLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>& top) override
    {
        const InputParameter& p = this->layer_param_.input_param();
        const int num_shape = p.shape_size();
        NN_CHECK(num_shape == 0 || num_shape == 1 || num_shape == int(top.size()),
            "Must specify 'shape' once, once per top blob, or not at all: " << top.size() << " tops vs. " << num_shape
                                                                            << " shapes.");
        if (num_shape > 0)
            for (size_t i = 0; i < top.size(); ++i)
                top[i]->Reshape(p.shape(num_shape == 1 ? 0 : int(i)));
    }
    void Reshape(const BV<Dtype>&, const BV<Dtype>&) override { }
    const char* type() const override { return "Input"; }
    int ExactNumBottomBlobs() const override { return 0; }
    int MinTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>&, const BV<Dtype>&) override { }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>&, const BV<Dtype>&) override { }
};

template <typename Dtype> class InnerProductLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const InnerProductParameter& p = this->layer_param_.inner_product_param();
        N_ = int(p.num_output());
        NN_CHECK_GT(N_, 0, "num_output must be positive");
        bias_term_ = p.bias_term();
        transpose_ = p.transpose();
        const int axis = bottom[0]->CanonicalAxisIndex(p.axis());
        K_ = bottom[0]->count(axis);
        const std::vector<int> wshape = transpose_ ? std::vector<int> { K_, N_ } : std::vector<int> { N_, K_ };
        if (this->SetUpWeights(wshape, p.weight_filler(), bias_term_, N_, p.bias_filler()))
            log_info("Skipping parameter initialization");
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int axis = bottom[0]->CanonicalAxisIndex(this->layer_param_.inner_product_param().axis());
        NN_CHECK_EQ(K_, bottom[0]->count(axis), "Input size incompatible with inner product parameters.");
        M_ = bottom[0]->count(0, axis);
        std::vector<int> top_shape(bottom[0]->shape().begin(), bottom[0]->shape().begin() + axis);
        top_shape.push_back(N_);
        top[0]->Reshape(top_shape);
        if (bias_term_) {
            bias_multiplier_.Reshape(std::vector<int> { M_ });
            caffe_set(M_, Dtype(1), bias_multiplier_.mutable_cpu_data());
        }
    }
    const char* type() const override { return "InnerProduct"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        if (bias_term_ && !transpose_) {
            weights_.bind(this->blobs_[0]->cpu_data(), N_, K_, this->blobs_[0]->data_fixed());
            weights_.biased_product(M_, bottom[0]->cpu_data(), bias_multiplier_.cpu_data(), this->blobs_[1]->cpu_data(),
                top[0]->mutable_cpu_data());
            return;
        }
        caffe_cpu_gemm<Dtype>(CaffeNoTrans, transpose_ ? CaffeNoTrans : CaffeTrans, M_, N_, K_, Dtype(1),
            bottom[0]->cpu_data(), this->blobs_[0]->cpu_data(), Dtype(0), top[0]->mutable_cpu_data());
        if (bias_term_)
            caffe_add_bias_rows<Dtype>(
                M_, N_, bias_multiplier_.cpu_data(), this->blobs_[1]->cpu_data(), top[0]->mutable_cpu_data());
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const Dtype* top_diff = top[0]->cpu_diff();
        if (this->param_propagate_down(0)) {
            if (transpose_)
                caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, K_, N_, M_, Dtype(1), bottom[0]->cpu_data(), top_diff,
                    Dtype(1), this->blobs_[0]->mutable_cpu_diff());
            else
                caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, N_, K_, M_, Dtype(1), top_diff, bottom[0]->cpu_data(),
                    Dtype(1), this->blobs_[0]->mutable_cpu_diff());
        }
        if (bias_term_ && this->param_propagate_down(1))
            caffe_cpu_gemv<Dtype>(CaffeTrans, M_, N_, Dtype(1), top_diff, bias_multiplier_.cpu_data(), Dtype(1),
                this->blobs_[1]->mutable_cpu_diff());
        if (propagate_down[0])
            caffe_cpu_gemm<Dtype>(CaffeNoTrans, transpose_ ? CaffeTrans : CaffeNoTrans, M_, K_, N_, Dtype(1), top_diff,
                this->blobs_[0]->cpu_data(), Dtype(0), bottom[0]->mutable_cpu_diff());
    }

private:
    int M_ = 0, K_ = 0, N_ = 0;
    bool bias_term_ = true, transpose_ = false;
    Blob<Dtype> bias_multiplier_;
    WeightMatrix<Dtype> weights_; // for the biased product
};

template <typename Dtype> class ConcatLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        const ConcatParameter& p = this->layer_param_.concat_param();
        NN_CHECK(!(p.has_axis() && p.has_concat_dim()), "Either axis or concat_dim should be specified; not both.");
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const ConcatParameter& p = this->layer_param_.concat_param();
        const int num_axes = bottom[0]->num_axes();
        if (p.has_concat_dim()) {
            axis_ = int(p.concat_dim());
            NN_CHECK_GE(axis_, 0,
                "casting concat_dim from uint32 to int32 produced negative result; concat_dim must satisfy 0 <= "
                "concat_dim < "
                    << kMaxBlobAxes);
            NN_CHECK_LT(axis_, num_axes, "concat_dim out of range.");
        } else {
            axis_ = bottom[0]->CanonicalAxisIndex(p.axis());
        }
        std::vector<int> top_shape = bottom[0]->shape();
        num_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_ + 1);
        int64_t axis_total = bottom[0]->shape(axis_);
        for (size_t i = 1; i < bottom.size(); ++i) {
            NN_CHECK_EQ(num_axes, bottom[i]->num_axes(), "All inputs must have the same #axes.");
            for (int j = 0; j < num_axes; ++j)
                if (j != axis_)
                    NN_CHECK_EQ(top_shape[size_t(j)], bottom[i]->shape(j),
                        "All inputs must have the same shape, except at concat_axis.");
            axis_total += bottom[i]->shape(axis_);
        }
        NN_CHECK_LE(axis_total, int64_t(INT_MAX), "");
        top_shape[size_t(axis_)] = int(axis_total);
        top[0]->Reshape(top_shape);
        if (bottom.size() == 1) {
            top[0]->ShareData(*bottom[0]);
            top[0]->ShareDiff(*bottom[0]);
        }
    }
    const char* type() const override { return "Concat"; }
    int MinBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        if (bottom.size() == 1)
            return;
        Dtype* out = top[0]->mutable_cpu_data();
        for_each_part_block(
            bottom, axis_, top[0]->shape(axis_), num_, inner_, [&](size_t i, int part, int whole, int count) {
                caffe_copy(count, bottom[i]->cpu_data() + part, out + whole);
            });
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (bottom.size() == 1)
            return;
        const Dtype* in = top[0]->cpu_diff();
        for_each_part_block(
            bottom, axis_, top[0]->shape(axis_), num_, inner_, [&](size_t i, int part, int whole, int count) {
                if (propagate_down[i])
                    caffe_copy(count, in + whole, bottom[i]->mutable_cpu_diff() + part);
            });
    }

private:
    int axis_ = 1, num_ = 0, inner_ = 0;
};

template <typename Dtype> class SplitLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        for (size_t i = 0; i < top.size(); ++i) {
            NN_CHECK_NE(top[i], bottom[0], this->type() << " Layer does not allow in-place computation.");
            top[i]->ReshapeLike(*bottom[0]);
            top[i]->ShareData(*bottom[0]);
        }
    }
    const char* type() const override { return "Split"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int MinTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>&, const BV<Dtype>&) override { }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const int count = bottom[0]->count();
        Dtype* diff = bottom[0]->mutable_cpu_diff();
        caffe_copy(count, top[0]->cpu_diff(), diff);
        for (size_t i = 1; i < top.size(); ++i)
            caffe_axpy(count, Dtype(1), top[i]->cpu_diff(), diff);
    }
};

template <typename Dtype> class SliceLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        const SliceParameter& p = this->layer_param_.slice_param();
        NN_CHECK(!(p.has_axis() && p.has_slice_dim()), "Either axis or slice_dim should be specified; not both.");
        slice_point_.assign(p.slice_point().begin(), p.slice_point().end());
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const SliceParameter& p = this->layer_param_.slice_param();
        if (p.has_slice_dim()) {
            axis_ = int(p.slice_dim());
            NN_CHECK(axis_ >= 0 && axis_ < bottom[0]->num_axes(), "slice_dim out of range.");
        } else {
            axis_ = bottom[0]->CanonicalAxisIndex(p.axis());
        }
        std::vector<int> top_shape = bottom[0]->shape();
        const int dim = bottom[0]->shape(axis_);
        num_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_ + 1);
        int count = 0;
        if (!slice_point_.empty()) {
            NN_CHECK_EQ(slice_point_.size(), top.size() - 1, "");
            NN_CHECK_LE(top.size(), size_t(dim), "");
            int prev = 0;
            std::vector<int> slices;
            for (unsigned sp : slice_point_) {
                NN_CHECK(sp <= unsigned(INT_MAX) && int(sp) > prev, "slice points must increase");
                slices.push_back(int(sp) - prev);
                prev = int(sp);
            }
            NN_CHECK_LT(prev, dim, "slice point beyond the axis");
            slices.push_back(dim - prev);
            for (size_t i = 0; i < top.size(); ++i) {
                top_shape[size_t(axis_)] = slices[i];
                top[i]->Reshape(top_shape);
                count += top[i]->count();
            }
        } else {
            NN_CHECK_EQ(dim % int(top.size()), 0,
                "Number of top blobs (" << top.size() << ") should evenly divide input slice axis (" << dim << ")");
            top_shape[size_t(axis_)] = dim / int(top.size());
            for (Blob<Dtype>* t : top) {
                t->Reshape(top_shape);
                count += t->count();
            }
        }
        NN_CHECK_EQ(count, bottom[0]->count(), "");
        if (top.size() == 1) {
            top[0]->ShareData(*bottom[0]);
            top[0]->ShareDiff(*bottom[0]);
        }
    }
    const char* type() const override { return "Slice"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int MinTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        if (top.size() == 1)
            return;
        for_each_part_block(
            top, axis_, bottom[0]->shape(axis_), num_, inner_, [&](size_t i, int part, int whole, int count) {
                caffe_copy(count, bottom[0]->cpu_data() + whole, top[i]->mutable_cpu_data() + part);
            });
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0] || top.size() == 1)
            return;
        for_each_part_block(
            top, axis_, bottom[0]->shape(axis_), num_, inner_, [&](size_t i, int part, int whole, int count) {
                caffe_copy(count, top[i]->cpu_diff() + part, bottom[0]->mutable_cpu_diff() + whole);
            });
    }

private:
    int axis_ = 1, num_ = 0, inner_ = 0;
    std::vector<unsigned> slice_point_;
};

// A layer whose one output is its one input in another shape: data and gradients are shared, so
// neither pass computes anything.
template <typename Dtype> class ViewLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    static void share(Blob<Dtype>& top, Blob<Dtype>& bottom)
    {
        top.ShareData(bottom);
        top.ShareDiff(bottom);
    }
    void Forward_cpu(const BV<Dtype>&, const BV<Dtype>&) override { }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>&, const BV<Dtype>&) override { }
};

template <typename Dtype> class ReshapeLayer : public ViewLayer<Dtype>
{
public:
    using ViewLayer<Dtype>::ViewLayer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_NE(top[0], bottom[0], this->type() << " Layer does not allow in-place computation.");
        inferred_axis_ = -1;
        copy_axes_.clear();
        const BlobShape& shape = this->layer_param_.reshape_param().shape();
        for (int i = 0; i < shape.dim_size(); ++i) {
            const int64_t d = shape.dim(i);
            NN_CHECK(d >= -1 && d <= INT_MAX, "reshape dimension out of range: " << d);
            if (d == 0) {
                copy_axes_.push_back(i);
            } else if (d == -1) {
                NN_CHECK_EQ(inferred_axis_, -1,
                    "new shape contains multiple -1 dims; at most a single (1) value of -1 may be specified");
                inferred_axis_ = i;
            }
        }
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const ReshapeParameter& p = this->layer_param_.reshape_param();
        const int input_start = bottom[0]->CanonicalAxisIndex(p.axis()) + (p.axis() < 0 ? 1 : 0);
        NN_CHECK(input_start >= 0 && input_start <= bottom[0]->num_axes(), "axis " << p.axis() << " out of range");
        const int num_axes = p.num_axes();
        NN_CHECK_GE(num_axes, -1, "num_axes must be >= 0, or -1 for all");
        const int input_end = num_axes == -1 ? bottom[0]->num_axes() : input_start + num_axes;
        NN_CHECK_LE(input_end, bottom[0]->num_axes(), "end_input_axis = axis + num_axes is out of range");
        const int num_axes_replaced = input_end - input_start;
        const int num_axes_retained = bottom[0]->num_axes() - num_axes_replaced;
        const BlobShape& shape = p.shape();
        std::vector<int> top_shape(size_t(num_axes_retained + shape.dim_size()));
        size_t top_i = 0;
        for (int i = 0; i < input_start; ++i)
            top_shape[top_i++] = bottom[0]->shape(i);
        for (int i = 0; i < shape.dim_size(); ++i)
            top_shape[top_i++] = int(shape.dim(i));
        for (int i = input_end; i < bottom[0]->num_axes(); ++i)
            top_shape[top_i++] = bottom[0]->shape(i);
        for (int a : copy_axes_) {
            NN_CHECK_GT(bottom[0]->num_axes(), input_start + a,
                "new shape contains a 0, but there was no corresponding bottom axis to copy");
            top_shape[size_t(input_start + a)] = bottom[0]->shape(input_start + a);
        }
        if (inferred_axis_ >= 0) {
            int64_t explicit_count = 1;
            for (size_t i = 0; i < top_shape.size(); ++i)
                if (int(i) != input_start + inferred_axis_) {
                    explicit_count *= top_shape[i];
                    NN_CHECK_LE(explicit_count, int64_t(INT_MAX), "reshape dimensions too large");
                }
            NN_CHECK(explicit_count != 0 && bottom[0]->count() % explicit_count == 0,
                "bottom count (" << bottom[0]->count()
                                 << ") must be divisible by the product of the specified dimensions (" << explicit_count
                                 << ")");
            top_shape[size_t(input_start + inferred_axis_)] = int(bottom[0]->count() / explicit_count);
        }
        top[0]->Reshape(top_shape);
        NN_CHECK_EQ(top[0]->count(), bottom[0]->count(), "output count must match input count");
        this->share(*top[0], *bottom[0]);
    }
    const char* type() const override { return "Reshape"; }

private:
    std::vector<int> copy_axes_;
    int inferred_axis_ = -1;
};

template <typename Dtype> class FlattenLayer : public ViewLayer<Dtype>
{
public:
    using ViewLayer<Dtype>::ViewLayer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_NE(top[0], bottom[0], this->type() << " Layer does not allow in-place computation.");
        const FlattenParameter& p = this->layer_param_.flatten_param();
        const int start = bottom[0]->CanonicalAxisIndex(p.axis());
        const int end = bottom[0]->CanonicalAxisIndex(p.end_axis());
        NN_CHECK_LE(start, end, "");
        std::vector<int> top_shape(bottom[0]->shape().begin(), bottom[0]->shape().begin() + start);
        top_shape.push_back(bottom[0]->count(start, end + 1));
        for (int i = end + 1; i < bottom[0]->num_axes(); ++i)
            top_shape.push_back(bottom[0]->shape(i));
        top[0]->Reshape(top_shape);
        this->share(*top[0], *bottom[0]);
    }
    const char* type() const override { return "Flatten"; }
};

template <typename Dtype> class EltwiseLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const EltwiseParameter& p = this->layer_param_.eltwise_param();
        op_ = p.operation();
        NN_CHECK(p.coeff_size() == 0 || p.coeff_size() == int(bottom.size()),
            "Eltwise Layer takes one coefficient per bottom blob.");
        NN_CHECK(!(op_ == EltwiseParameter_EltwiseOp_PROD && p.coeff_size()),
            "Eltwise layer only takes coefficients for summation.");
        coeffs_.assign(bottom.size(), Dtype(1));
        for (int i = 0; i < p.coeff_size(); ++i)
            coeffs_[size_t(i)] = Dtype(p.coeff(i));
        stable_prod_grad_ = p.stable_prod_grad();
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        for (size_t i = 1; i < bottom.size(); ++i)
            NN_CHECK(bottom[0]->shape() == bottom[i]->shape(),
                "bottom[0]: " << bottom[0]->shape_string() << ", bottom[" << i << "]: " << bottom[i]->shape_string());
        top[0]->ReshapeLike(*bottom[0]);
        if (op_ == EltwiseParameter_EltwiseOp_MAX && top.size() == 1)
            max_idx_.Reshape(bottom[0]->shape());
    }
    const char* type() const override { return "Eltwise"; }
    int MinBottomBlobs() const override { return 2; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int count = top[0]->count();
        Dtype* out = top[0]->mutable_cpu_data();
        switch (op_) {
        case EltwiseParameter_EltwiseOp_PROD:
            caffe_mul(count, bottom[0]->cpu_data(), bottom[1]->cpu_data(), out);
            for (size_t i = 2; i < bottom.size(); ++i)
                caffe_mul(count, out, bottom[i]->cpu_data(), out);
            break;
        case EltwiseParameter_EltwiseOp_SUM:
            caffe_set(count, Dtype(0), out);
            for (size_t i = 0; i < bottom.size(); ++i)
                caffe_axpy(count, coeffs_[i], bottom[i]->cpu_data(), out);
            break;
        case EltwiseParameter_EltwiseOp_MAX: {
            int* mask = max_idx_.mutable_cpu_data();
            for (int j = 0; j < count; ++j) {
                out[j] = -FLT_MAX;
                mask[j] = -1;
            }
            for (size_t i = 0; i < bottom.size(); ++i) {
                const Dtype* b = bottom[i]->cpu_data();
                for (int j = 0; j < count; ++j)
                    if (b[j] > out[j]) {
                        out[j] = b[j];
                        mask[j] = int(i);
                    }
            }
            break;
        }
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const int count = top[0]->count();
        const Dtype* top_data = top[0]->cpu_data();
        const Dtype* top_diff = top[0]->cpu_diff();
        for (size_t i = 0; i < bottom.size(); ++i) {
            if (!propagate_down[i])
                continue;
            const Dtype* bottom_data = bottom[i]->cpu_data();
            Dtype* bottom_diff = bottom[i]->mutable_cpu_diff();
            switch (op_) {
            case EltwiseParameter_EltwiseOp_PROD:
                if (stable_prod_grad_) {
                    bool initialized = false;
                    for (size_t j = 0; j < bottom.size(); ++j) {
                        if (i == j)
                            continue;
                        if (!initialized) {
                            caffe_copy(count, bottom[j]->cpu_data(), bottom_diff);
                            initialized = true;
                        } else {
                            caffe_mul(count, bottom[j]->cpu_data(), bottom_diff, bottom_diff);
                        }
                    }
                } else {
                    caffe_div(count, top_data, bottom_data, bottom_diff);
                }
                caffe_mul(count, bottom_diff, top_diff, bottom_diff);
                break;
            case EltwiseParameter_EltwiseOp_SUM:
                if (coeffs_[i] == Dtype(1))
                    caffe_copy(count, top_diff, bottom_diff);
                else
                    caffe_cpu_scale(count, coeffs_[i], top_diff, bottom_diff);
                break;
            case EltwiseParameter_EltwiseOp_MAX: {
                const int* mask = max_idx_.cpu_data();
                for (int j = 0; j < count; ++j)
                    bottom_diff[j] = mask[j] == int(i) ? top_diff[j] : Dtype(0);
                break;
            }
            }
        }
    }

private:
    EltwiseParameter_EltwiseOp op_ = EltwiseParameter_EltwiseOp_SUM;
    std::vector<Dtype> coeffs_;
    Blob<int> max_idx_;
    bool stable_prod_grad_ = true;
};

// Scale and Bias: y = x * s (+ b) with s broadcast over the axes from `axis`.
template <typename Dtype> class ScaleBiasBase : public Layer<Dtype>
{
public:
    ScaleBiasBase(const LayerParameter& param, bool scale)
        : Layer<Dtype>(param)
        , scale_(scale)
    {
    }
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        int axis, num_axes;
        const FillerParameter* filler;
        if (scale_) {
            const ScaleParameter& p = this->layer_param_.scale_param();
            axis = p.axis();
            num_axes = p.num_axes();
            bias_term_ = p.bias_term();
            filler = p.has_filler() ? &p.filler() : nullptr;
        } else {
            const BiasParameter& p = this->layer_param_.bias_param();
            axis = p.axis();
            num_axes = p.num_axes();
            bias_term_ = false;
            filler = p.has_filler() ? &p.filler() : nullptr;
        }
        if (bottom.size() == 1) {
            NN_CHECK_GE(num_axes, -1, "num_axes must be non-negative, or -1 to extend to the end of bottom[0]");
            const int start = bottom[0]->CanonicalAxisIndex(axis);
            if (num_axes >= 0)
                NN_CHECK_GE(bottom[0]->num_axes(), start + num_axes,
                    "scale blob's shape extends past bottom[0]'s shape when applied starting with bottom[0] axis = "
                        << start);
            const int end = num_axes == -1 ? bottom[0]->num_axes() : start + num_axes;
            std::vector<int> shape(bottom[0]->shape().begin() + start, bottom[0]->shape().begin() + end);
            std::vector<std::vector<int>> shapes { shape };
            if (bias_term_)
                shapes.push_back(shape);
            if (!this->blobs_.empty()) {
                this->CheckParamShapes(shapes);
            } else {
                this->blobs_.push_back(std::make_shared<Blob<Dtype>>(shape));
                FillerParameter def;
                def.set_type("constant");
                def.set_value(scale_ ? 1 : 0);
                this->FillWeights(filler ? *filler : def, this->blobs_[0].get());
                if (bias_term_) {
                    this->blobs_.push_back(std::make_shared<Blob<Dtype>>(shape));
                    FillerParameter bdef;
                    const ScaleParameter& p = this->layer_param_.scale_param();
                    this->FillWeights(p.has_bias_filler() ? p.bias_filler() : bdef, this->blobs_[1].get());
                }
            }
        } else if (bias_term_) {
            std::vector<int> shape(bottom[1]->shape());
            if (this->blobs_.empty()) {
                this->blobs_.push_back(std::make_shared<Blob<Dtype>>(shape));
                FillerParameter bdef;
                const ScaleParameter& p = this->layer_param_.scale_param();
                this->FillWeights(p.has_bias_filler() ? p.bias_filler() : bdef, this->blobs_[0].get());
            } else {
                this->CheckParamShapes({ shape });
            }
        }
        this->param_propagate_down_.assign(this->blobs_.size(), true);
        axis_param_ = axis;
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Blob<Dtype>* s = bottom.size() > 1 ? bottom[1] : this->blobs_[0].get();
        axis_ = s->num_axes() == 0 ? 0 : bottom[0]->CanonicalAxisIndex(axis_param_);
        NN_CHECK_GE(bottom[0]->num_axes(), axis_ + s->num_axes(),
            "scale blob's shape extends past bottom[0]'s shape when applied starting with bottom[0] axis = " << axis_);
        for (int i = 0; i < s->num_axes(); ++i)
            NN_CHECK_EQ(bottom[0]->shape(axis_ + i), s->shape(i),
                "dimension mismatch between bottom[0]->shape(" << axis_ + i << ") and scale->shape(" << i << ")");
        outer_ = bottom[0]->count(0, axis_);
        dim_ = s->count();
        inner_ = bottom[0]->count(axis_ + s->num_axes());
        if (bottom[0] == top[0])
            temp_.ReshapeLike(*bottom[0]);
        else
            top[0]->ReshapeLike(*bottom[0]);
        temp_.ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return scale_ ? "Scale" : "Bias"; }
    int MinBottomBlobs() const override { return 1; }
    int MaxBottomBlobs() const override { return 2; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    const Dtype* bias_data(const BV<Dtype>& bottom) const
    {
        if (scale_)
            return bias_term_ ? this->blobs_[bottom.size() > 1 ? 0 : 1]->cpu_data() : nullptr;
        return bottom.size() > 1 ? bottom[1]->cpu_data() : this->blobs_[0]->cpu_data();
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        if (bottom[0] == top[0]) {
            caffe_copy(bottom[0]->count(), x, temp_.mutable_cpu_data());
            x = temp_.cpu_data();
        }
        Dtype* y = top[0]->mutable_cpu_data();
        const Dtype* s = scale_ ? (bottom.size() > 1 ? bottom[1]->cpu_data() : this->blobs_[0]->cpu_data()) : nullptr;
        const Dtype* b = bias_data(bottom);
        for (int n = 0; n < outer_; ++n)
            for (int d = 0; d < dim_; ++d) {
                const Dtype sv = s ? s[d] : Dtype(1);
                const Dtype bv = b ? b[d] : Dtype(0);
                const int base = (n * dim_ + d) * inner_;
                for (int k = 0; k < inner_; ++k)
                    y[base + k] = x[base + k] * sv + bv;
            }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const Dtype* dy = top[0]->cpu_diff();
        const Dtype* x = bottom[0] == top[0] ? temp_.cpu_data() : bottom[0]->cpu_data();
        const bool scale_from_bottom = bottom.size() > 1;
        // Bias gradient.
        Blob<Dtype>* bias_blob = nullptr;
        bool bias_accumulate = true;
        if (scale_ && bias_term_) {
            bias_blob = this->blobs_[scale_from_bottom ? 0 : 1].get();
            if (!this->param_propagate_down(scale_from_bottom ? 0 : 1))
                bias_blob = nullptr;
        } else if (!scale_) {
            if (scale_from_bottom) {
                bias_blob = propagate_down[1] ? bottom[1] : nullptr;
                bias_accumulate = false;
            } else if (this->param_propagate_down(0)) {
                bias_blob = this->blobs_[0].get();
            }
        }
        if (bias_blob) {
            Dtype* g = bias_blob->mutable_cpu_diff();
            if (!bias_accumulate)
                caffe_set(dim_, Dtype(0), g);
            for (int n = 0; n < outer_; ++n)
                for (int d = 0; d < dim_; ++d) {
                    Dtype sum = 0;
                    for (int k = 0; k < inner_; ++k)
                        sum += dy[(n * dim_ + d) * inner_ + k];
                    g[d] += sum;
                }
        }
        if (scale_) {
            Blob<Dtype>* sblob = scale_from_bottom ? bottom[1] : this->blobs_[0].get();
            const bool want = scale_from_bottom ? propagate_down[1] : this->param_propagate_down(0);
            if (want) {
                Dtype* g = sblob->mutable_cpu_diff();
                if (scale_from_bottom)
                    caffe_set(dim_, Dtype(0), g);
                for (int n = 0; n < outer_; ++n)
                    for (int d = 0; d < dim_; ++d) {
                        Dtype sum = 0;
                        for (int k = 0; k < inner_; ++k) {
                            const int i = (n * dim_ + d) * inner_ + k;
                            sum += dy[i] * x[i];
                        }
                        g[d] += sum;
                    }
            }
        }
        if (propagate_down[0]) {
            const Dtype* s
                = scale_ ? (scale_from_bottom ? bottom[1]->cpu_data() : this->blobs_[0]->cpu_data()) : nullptr;
            Dtype* dx = bottom[0]->mutable_cpu_diff();
            for (int n = 0; n < outer_; ++n)
                for (int d = 0; d < dim_; ++d) {
                    const Dtype sv = s ? s[d] : Dtype(1);
                    const int base = (n * dim_ + d) * inner_;
                    for (int k = 0; k < inner_; ++k)
                        dx[base + k] = dy[base + k] * sv;
                }
        }
    }

private:
    bool scale_;
    bool bias_term_ = false;
    int axis_param_ = 1, axis_ = 1, outer_ = 0, dim_ = 0, inner_ = 0;
    Blob<Dtype> temp_;
};

template <typename Dtype> class ScaleLayer : public ScaleBiasBase<Dtype>
{
public:
    explicit ScaleLayer(const LayerParameter& p)
        : ScaleBiasBase<Dtype>(p, true)
    {
    }
};
template <typename Dtype> class BiasLayer : public ScaleBiasBase<Dtype>
{
public:
    explicit BiasLayer(const LayerParameter& p)
        : ScaleBiasBase<Dtype>(p, false)
    {
    }
};

template <typename Dtype> class SilenceLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>&, const BV<Dtype>&) override { }
    const char* type() const override { return "Silence"; }
    int MinBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 0; }

protected:
    void Forward_cpu(const BV<Dtype>&, const BV<Dtype>&) override { }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        for (size_t i = 0; i < bottom.size(); ++i)
            if (propagate_down[i])
                caffe_set(bottom[i]->count(), Dtype(0), bottom[i]->mutable_cpu_diff());
    }
};

template <typename Dtype> class ReductionLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        op_ = this->layer_param_.reduction_param().operation();
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const ReductionParameter& p = this->layer_param_.reduction_param();
        axis_ = bottom[0]->num_axes() == 0 ? 0 : bottom[0]->CanonicalAxisIndex(p.axis());
        std::vector<int> top_shape(bottom[0]->shape().begin(), bottom[0]->shape().begin() + axis_);
        top[0]->Reshape(top_shape);
        num_ = bottom[0]->count(0, axis_);
        dim_ = bottom[0]->count(axis_);
        coeff_ = Dtype(p.coeff());
        if (op_ == ReductionParameter_ReductionOp_MEAN && dim_ > 0)
            coeff_ /= Dtype(dim_);
    }
    const char* type() const override { return "Reduction"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        for (int i = 0; i < num_; ++i) {
            Dtype s = 0;
            for (int j = 0; j < dim_; ++j) {
                const Dtype v = x[i * dim_ + j];
                s += op_ == ReductionParameter_ReductionOp_ASUM   ? std::abs(v)
                    : op_ == ReductionParameter_ReductionOp_SUMSQ ? v * v
                                                                  : v;
            }
            y[i] = s * coeff_;
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        for (int i = 0; i < num_; ++i)
            for (int j = 0; j < dim_; ++j) {
                const Dtype v = x[i * dim_ + j];
                const Dtype g = op_ == ReductionParameter_ReductionOp_ASUM ? Dtype((v > 0) - (v < 0))
                    : op_ == ReductionParameter_ReductionOp_SUMSQ          ? Dtype(2) * v
                                                                           : Dtype(1);
                dx[i * dim_ + j] = g * dy[i] * coeff_;
            }
    }

private:
    ReductionParameter_ReductionOp op_ = ReductionParameter_ReductionOp_SUM;
    int axis_ = 0, num_ = 0, dim_ = 0;
    Dtype coeff_ = 1;
};

template <typename Dtype> class TileLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const TileParameter& p = this->layer_param_.tile_param();
        axis_ = bottom[0]->CanonicalAxisIndex(p.axis());
        NN_CHECK(p.has_tiles(), "Number of tiles must be specified");
        tiles_ = p.tiles();
        NN_CHECK_GT(tiles_, 0, "Number of tiles must be positive.");
        std::vector<int> shape = bottom[0]->shape();
        NN_CHECK_LE(int64_t(shape[size_t(axis_)]) * tiles_, int64_t(INT_MAX), "");
        shape[size_t(axis_)] *= tiles_;
        top[0]->Reshape(shape);
        outer_ = bottom[0]->count(0, axis_);
        inner_ = bottom[0]->count(axis_);
    }
    const char* type() const override { return "Tile"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        for (int i = 0; i < outer_; ++i)
            for (int t = 0; t < tiles_; ++t)
                caffe_copy(inner_, x + i * inner_, y + (i * tiles_ + t) * inner_);
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        for (int i = 0; i < outer_; ++i) {
            caffe_copy(inner_, dy + i * tiles_ * inner_, dx + i * inner_);
            for (int t = 1; t < tiles_; ++t)
                caffe_axpy(inner_, Dtype(1), dy + (i * tiles_ + t) * inner_, dx + i * inner_);
        }
    }

private:
    int axis_ = 1, tiles_ = 1, outer_ = 0, inner_ = 0;
};

template <typename Dtype> class EmbedLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>&, const BV<Dtype>&) override
    {
        const EmbedParameter& p = this->layer_param_.embed_param();
        N_ = int(p.num_output());
        NN_CHECK_GT(N_, 0, "EmbedLayer num_output must be positive.");
        K_ = int(p.input_dim());
        NN_CHECK_GT(K_, 0, "EmbedLayer input_dim must be positive.");
        bias_term_ = p.bias_term();
        this->SetUpWeights({ K_, N_ }, p.weight_filler(), bias_term_, N_, p.bias_filler());
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        M_ = bottom[0]->count();
        std::vector<int> shape = bottom[0]->shape();
        shape.push_back(N_);
        top[0]->Reshape(shape);
    }
    const char* type() const override { return "Embed"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }
    bool AllowForceBackward(const int) const override { return false; }

protected:
    int index(const Dtype v) const
    {
        const int i = int(v);
        NN_CHECK_EQ(Dtype(i), v, "non-integer input");
        NN_CHECK(i >= 0 && i < K_, "embed index " << i << " out of range");
        return i;
    }
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        const Dtype* w = this->blobs_[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        for (int n = 0; n < M_; ++n) {
            caffe_copy(N_, w + index(x[n]) * N_, y + n * N_);
            if (bias_term_)
                caffe_axpy(N_, Dtype(1), this->blobs_[1]->cpu_data(), y + n * N_);
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        NN_CHECK(!propagate_down[0], "Can't backpropagate to EmbedLayer input.");
        const Dtype* dy = top[0]->cpu_diff();
        if (this->param_propagate_down(0)) {
            const Dtype* x = bottom[0]->cpu_data();
            Dtype* gw = this->blobs_[0]->mutable_cpu_diff();
            for (int n = 0; n < M_; ++n)
                caffe_axpy(N_, Dtype(1), dy + n * N_, gw + index(x[n]) * N_);
        }
        if (bias_term_ && this->param_propagate_down(1))
            for (int n = 0; n < M_; ++n)
                caffe_axpy(N_, Dtype(1), dy + n * N_, this->blobs_[1]->mutable_cpu_diff());
    }

private:
    int M_ = 0, K_ = 0, N_ = 0;
    bool bias_term_ = true;
};

template <typename Dtype> class ArgMaxLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const ArgMaxParameter& p = this->layer_param_.argmax_param();
        out_max_val_ = p.out_max_val();
        top_k_ = int(p.top_k());
        has_axis_ = p.has_axis();
        NN_CHECK_GE(top_k_, 1, " top k must not be less than 1.");
        if (has_axis_) {
            axis_ = bottom[0]->CanonicalAxisIndex(p.axis());
            NN_CHECK_LE(
                top_k_, bottom[0]->shape(axis_), "top_k must be less than or equal to the dimension of the axis.");
        } else {
            NN_CHECK_LE(top_k_, bottom[0]->count(1),
                "top_k must be less than or equal to the dimension of the flattened bottom blob per instance.");
        }
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        int num_top_axes = std::max(bottom[0]->num_axes(), 3);
        std::vector<int> shape(size_t(num_top_axes), 1);
        if (has_axis_) {
            shape = bottom[0]->shape();
            shape[size_t(axis_)] = top_k_;
        } else {
            shape[0] = bottom[0]->shape(0);
            shape[2] = top_k_;
            if (out_max_val_)
                shape[1] = 2;
        }
        top[0]->Reshape(shape);
    }
    const char* type() const override { return "ArgMax"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        int dim, axis_dist;
        if (has_axis_) {
            dim = bottom[0]->shape(axis_);
            axis_dist = bottom[0]->count(axis_) / std::max(dim, 1);
        } else {
            dim = bottom[0]->count(1);
            axis_dist = 1;
        }
        const int num = dim > 0 ? bottom[0]->count() / dim : 0;
        std::vector<std::pair<Dtype, int>> v(static_cast<size_t>(dim));
        for (int i = 0; i < num; ++i) {
            for (int j = 0; j < dim; ++j)
                v[size_t(j)] = { x[(i / axis_dist * dim + j) * axis_dist + i % axis_dist], j };
            std::partial_sort(v.begin(), v.begin() + top_k_, v.end(), std::greater<std::pair<Dtype, int>>());
            for (int j = 0; j < top_k_; ++j) {
                if (out_max_val_) {
                    if (has_axis_)
                        y[(i / axis_dist * top_k_ + j) * axis_dist + i % axis_dist] = v[size_t(j)].first;
                    else {
                        y[2 * i * top_k_ + j] = Dtype(v[size_t(j)].second);
                        y[2 * i * top_k_ + top_k_ + j] = v[size_t(j)].first;
                    }
                } else {
                    y[(i / axis_dist * top_k_ + j) * axis_dist + i % axis_dist] = Dtype(v[size_t(j)].second);
                }
            }
        }
    }
    void Backward_cpu(const BV<Dtype>&, const std::vector<bool>&, const BV<Dtype>&) override
    {
        NN_FATAL("ArgMax Layer cannot backpropagate.");
    }

private:
    bool out_max_val_ = false, has_axis_ = false;
    int top_k_ = 1, axis_ = 0;
};

template <typename Dtype> class BatchNormLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const BatchNormParameter& p = this->layer_param_.batch_norm_param();
        moving_average_fraction_ = Dtype(p.moving_average_fraction());
        use_global_stats_ = this->phase_ == TEST;
        if (p.has_use_global_stats())
            use_global_stats_ = p.use_global_stats();
        channels_ = bottom[0]->num_axes() == 1 ? 1 : bottom[0]->shape(1);
        eps_ = Dtype(p.eps());
        const std::vector<std::vector<int>> shapes { { channels_ }, { channels_ }, { 1 } };
        if (!this->blobs_.empty()) {
            this->CheckParamShapes(shapes);
        } else {
            for (const auto& s : shapes) {
                this->blobs_.push_back(std::make_shared<Blob<Dtype>>(s));
                caffe_set(this->blobs_.back()->count(), Dtype(0), this->blobs_.back()->mutable_cpu_data());
            }
        }
        this->param_propagate_down_.assign(this->blobs_.size(), false);
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        if (bottom[0]->num_axes() >= 1)
            NN_CHECK_EQ(bottom[0]->num_axes() == 1 ? 1 : bottom[0]->shape(1), channels_, "");
        top[0]->ReshapeLike(*bottom[0]);
        num_ = bottom[0]->num_axes() > 0 ? bottom[0]->shape(0) : 1;
        spatial_ = num_ * channels_ > 0 ? bottom[0]->count() / (num_ * channels_) : 0;
        mean_.assign(size_t(channels_), Dtype(0));
        var_.assign(size_t(channels_), Dtype(0));
        x_norm_.ReshapeLike(*bottom[0]);
    }
    const char* type() const override { return "BatchNorm"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const Dtype* x = bottom[0]->cpu_data();
        std::vector<Dtype> xin(x, x + bottom[0]->count());
        Dtype* y = top[0]->mutable_cpu_data();
        const int m = num_ * spatial_;
        if (use_global_stats_) {
            const Dtype sf = this->blobs_[2]->cpu_data()[0];
            const Dtype scale = sf == 0 ? Dtype(0) : Dtype(1) / sf;
            for (int c = 0; c < channels_; ++c) {
                mean_[size_t(c)] = this->blobs_[0]->cpu_data()[c] * scale;
                var_[size_t(c)] = this->blobs_[1]->cpu_data()[c] * scale;
            }
        } else {
            for (int c = 0; c < channels_; ++c) {
                Dtype s = 0, s2 = 0;
                for (int n = 0; n < num_; ++n)
                    for (int k = 0; k < spatial_; ++k) {
                        const Dtype v = xin[size_t((n * channels_ + c) * spatial_ + k)];
                        s += v;
                        s2 += v * v;
                    }
                mean_[size_t(c)] = m ? s / Dtype(m) : Dtype(0);
                var_[size_t(c)] = m ? s2 / Dtype(m) - mean_[size_t(c)] * mean_[size_t(c)] : Dtype(0);
            }
            Dtype* sf = this->blobs_[2]->mutable_cpu_data();
            sf[0] = sf[0] * moving_average_fraction_ + 1;
            const Dtype bias_correction = m > 1 ? Dtype(m) / Dtype(m - 1) : Dtype(1);
            for (int c = 0; c < channels_; ++c) {
                Dtype* mean = this->blobs_[0]->mutable_cpu_data();
                Dtype* var = this->blobs_[1]->mutable_cpu_data();
                mean[c] = mean[c] * moving_average_fraction_ + mean_[size_t(c)];
                var[c] = var[c] * moving_average_fraction_ + bias_correction * var_[size_t(c)];
            }
        }
        Dtype* xn = x_norm_.mutable_cpu_data();
        for (int n = 0; n < num_; ++n)
            for (int c = 0; c < channels_; ++c) {
                const Dtype inv = Dtype(1) / std::sqrt(var_[size_t(c)] + eps_);
                for (int k = 0; k < spatial_; ++k) {
                    const size_t i = size_t((n * channels_ + c) * spatial_ + k);
                    y[i] = (xin[i] - mean_[size_t(c)]) * inv;
                    xn[i] = y[i];
                }
            }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const Dtype* dy = top[0]->cpu_diff();
        std::vector<Dtype> g(dy, dy + top[0]->count());
        const Dtype* yn = x_norm_.cpu_data();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        const int m = num_ * spatial_;
        for (int c = 0; c < channels_; ++c) {
            const Dtype inv = Dtype(1) / std::sqrt(var_[size_t(c)] + eps_);
            Dtype sum_dy = 0, sum_dy_y = 0;
            for (int n = 0; n < num_; ++n)
                for (int k = 0; k < spatial_; ++k) {
                    const size_t i = size_t((n * channels_ + c) * spatial_ + k);
                    sum_dy += g[i];
                    sum_dy_y += g[i] * yn[i];
                }
            for (int n = 0; n < num_; ++n)
                for (int k = 0; k < spatial_; ++k) {
                    const size_t i = size_t((n * channels_ + c) * spatial_ + k);
                    dx[i] = use_global_stats_ ? g[i] * inv
                                              : (g[i] - (sum_dy + yn[i] * sum_dy_y) / Dtype(std::max(m, 1))) * inv;
                }
        }
    }

private:
    Dtype moving_average_fraction_ = Dtype(0.999), eps_ = Dtype(1e-5);
    bool use_global_stats_ = true;
    int channels_ = 0, num_ = 0, spatial_ = 0;
    std::vector<Dtype> mean_, var_;
    Blob<Dtype> x_norm_;
};

} // namespace

NN_DEFINE_CREATOR(Creator_InputLayer, InputLayer)
NN_DEFINE_CREATOR(Creator_InnerProductLayer, InnerProductLayer)
NN_DEFINE_CREATOR(Creator_ConcatLayer, ConcatLayer)
NN_DEFINE_CREATOR(Creator_SplitLayer, SplitLayer)
NN_DEFINE_CREATOR(Creator_SliceLayer, SliceLayer)
NN_DEFINE_CREATOR(Creator_ReshapeLayer, ReshapeLayer)
NN_DEFINE_CREATOR(Creator_FlattenLayer, FlattenLayer)
NN_DEFINE_CREATOR(Creator_EltwiseLayer, EltwiseLayer)
NN_DEFINE_CREATOR(Creator_ScaleLayer, ScaleLayer)
NN_DEFINE_CREATOR(Creator_BiasLayer, BiasLayer)
NN_DEFINE_CREATOR(Creator_SilenceLayer, SilenceLayer)
NN_DEFINE_CREATOR(Creator_ReductionLayer, ReductionLayer)
NN_DEFINE_CREATOR(Creator_TileLayer, TileLayer)
NN_DEFINE_CREATOR(Creator_EmbedLayer, EmbedLayer)
NN_DEFINE_CREATOR(Creator_ArgMaxLayer, ArgMaxLayer)
NN_DEFINE_CREATOR(Creator_BatchNormLayer, BatchNormLayer)

} // namespace caffe
