// Two-dimensional image layers: Convolution (through im2col and one product per group),
// Pooling (max, average) and Im2col. Inputs are (N, C, H, W); other spatial ranks are refused.
#include "filler.h"
#include "layer_creators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace caffe
{

namespace
{

struct Geometry {
    int kernel_h = 1, kernel_w = 1, stride_h = 1, stride_w = 1, pad_h = 0, pad_w = 0, dil_h = 1, dil_w = 1;
};

Geometry conv_geometry(const ConvolutionParameter& p)
{
    Geometry g;
    if (p.has_kernel_h() || p.has_kernel_w()) {
        NN_CHECK_EQ(p.kernel_size_size(), 0, "Either kernel_size or kernel_h/w should be specified; not both.");
        g.kernel_h = int(p.kernel_h());
        g.kernel_w = int(p.kernel_w());
    } else {
        NN_CHECK(p.kernel_size_size() == 1 || p.kernel_size_size() == 2,
            "kernel_size must be specified once, or once per spatial dimension (kernel_size specified "
                << p.kernel_size_size() << " times; 2 spatial dims).");
        g.kernel_h = int(p.kernel_size(0));
        g.kernel_w = int(p.kernel_size(p.kernel_size_size() - 1));
    }
    NN_CHECK(g.kernel_h > 0 && g.kernel_w > 0, "Filter dimensions must be nonzero.");
    if (p.has_stride_h() || p.has_stride_w()) {
        g.stride_h = int(p.stride_h());
        g.stride_w = int(p.stride_w());
    } else if (p.stride_size()) {
        NN_CHECK_LE(p.stride_size(), 2, "stride must be specified once, or once per spatial dimension");
        g.stride_h = int(p.stride(0));
        g.stride_w = int(p.stride(p.stride_size() - 1));
    }
    NN_CHECK(g.stride_h > 0 && g.stride_w > 0, "Stride dimensions must be nonzero.");
    if (p.has_pad_h() || p.has_pad_w()) {
        g.pad_h = int(p.pad_h());
        g.pad_w = int(p.pad_w());
    } else if (p.pad_size()) {
        NN_CHECK_LE(p.pad_size(), 2, "pad must be specified once, or once per spatial dimension");
        g.pad_h = int(p.pad(0));
        g.pad_w = int(p.pad(p.pad_size() - 1));
    }
    if (p.dilation_size()) {
        NN_CHECK_LE(p.dilation_size(), 2, "dilation must be specified once, or once per spatial dimension");
        g.dil_h = int(p.dilation(0));
        g.dil_w = int(p.dilation(p.dilation_size() - 1));
    }
    NN_CHECK(g.pad_h >= 0 && g.pad_w >= 0 && g.dil_h > 0 && g.dil_w > 0 && g.kernel_h < 65536 && g.kernel_w < 65536
            && g.pad_h < 65536 && g.pad_w < 65536 && g.dil_h < 65536 && g.dil_w < 65536,
        "convolution geometry out of range");
    return g;
}

// Channel counts of a grouped (de)convolution: both sides split evenly into the groups.
struct GroupedChannels {
    int channels_ = 0, num_output_ = 0, group_ = 1;
    bool bias_term_ = true;

    void set_up_groups(const ConvolutionParameter& p, int channels)
    {
        channels_ = channels;
        num_output_ = int(p.num_output());
        NN_CHECK_GT(num_output_, 0, "");
        group_ = int(p.group());
        NN_CHECK_GT(group_, 0, "");
        NN_CHECK_EQ(channels_ % group_, 0, "");
        NN_CHECK_EQ(num_output_ % group_, 0, "Number of output should be multiples of group.");
        bias_term_ = p.bias_term();
    }
};

// Visits the column matrix in order, handing each entry's image offset, or -1 where the patch
// reaches into the padding.
template <typename Visit>
void for_each_patch_entry(int channels, int height, int width, const Geometry& g, int out_h, int out_w, Visit visit)
{
    for (int c = 0; c < channels; ++c)
        for (int kh = 0; kh < g.kernel_h; ++kh)
            for (int kw = 0; kw < g.kernel_w; ++kw)
                for (int oh = 0; oh < out_h; ++oh) {
                    const int ih = oh * g.stride_h - g.pad_h + kh * g.dil_h;
                    for (int ow = 0; ow < out_w; ++ow) {
                        const int iw = ow * g.stride_w - g.pad_w + kw * g.dil_w;
                        visit((ih >= 0 && ih < height && iw >= 0 && iw < width) ? (c * height + ih) * width + iw : -1);
                    }
                }
}

template <typename Dtype>
void im2col(const Dtype* im, int channels, int height, int width, const Geometry& g, int out_h, int out_w, Dtype* col)
{
    for_each_patch_entry(
        channels, height, width, g, out_h, out_w, [&](int at) { *col++ = at >= 0 ? im[at] : Dtype(0); });
}

template <typename Dtype>
void col2im(const Dtype* col, int channels, int height, int width, const Geometry& g, int out_h, int out_w, Dtype* im)
{
    caffe_set(channels * height * width, Dtype(0), im);
    for_each_patch_entry(channels, height, width, g, out_h, out_w, [&](int at) {
        const Dtype v = *col++;
        if (at >= 0)
            im[at] += v;
    });
}

int conv_out(int in, int pad, int dil, int kernel, int stride)
{
    const int64_t extent = int64_t(dil) * (kernel - 1) + 1;
    const int64_t out = (int64_t(in) + 2 * pad - extent) / stride + 1;
    NN_CHECK(out >= 1 && out <= INT_MAX, "convolution output size " << out << " out of range (input " << in << ")");
    return int(out);
}

template <typename Dtype> class ConvolutionLayer : public Layer<Dtype>, GroupedChannels
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const ConvolutionParameter& p = this->layer_param_.convolution_param();
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "Convolution takes (N, C, H, W) inputs in this build");
        NN_CHECK_EQ(bottom[0]->CanonicalAxisIndex(p.axis()), 1, "Convolution runs over axis 1 in this build");
        NN_CHECK(!p.force_nd_im2col(), "N-D convolution is not available in this build");
        g_ = conv_geometry(p);
        set_up_groups(p, bottom[0]->shape(1));
        this->SetUpWeights({ num_output_, channels_ / group_, g_.kernel_h, g_.kernel_w }, p.weight_filler(), bias_term_,
            num_output_, p.bias_filler());
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        for (size_t i = 0; i < bottom.size(); ++i) {
            NN_CHECK_EQ(bottom[i]->num_axes(), 4, "");
            NN_CHECK_EQ(bottom[i]->shape(1), channels_, "Input size incompatible with convolution kernel.");
            NN_CHECK(bottom[i]->shape() == bottom[0]->shape(),
                "shape mismatch - bottom[0]: " << bottom[0]->shape_string() << " vs. bottom[" << i
                                               << "]: " << bottom[i]->shape_string());
        }
        height_ = bottom[0]->shape(2);
        width_ = bottom[0]->shape(3);
        out_h_ = conv_out(height_, g_.pad_h, g_.dil_h, g_.kernel_h, g_.stride_h);
        out_w_ = conv_out(width_, g_.pad_w, g_.dil_w, g_.kernel_w, g_.stride_w);
        for (Blob<Dtype>* t : top)
            t->Reshape(std::vector<int> { bottom[0]->shape(0), num_output_, out_h_, out_w_ });
        col_.Reshape(std::vector<int> { channels_ * g_.kernel_h * g_.kernel_w, out_h_ * out_w_ });
        bias_multiplier_.Reshape(std::vector<int> { out_h_ * out_w_ });
        caffe_set(bias_multiplier_.count(), Dtype(1), bias_multiplier_.mutable_cpu_data());
    }
    const char* type() const override { return "Convolution"; }
    int MinBottomBlobs() const override { return 1; }
    int MinTopBlobs() const override { return 1; }
    bool EqualNumBottomTopBlobs() const override { return true; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int spatial = out_h_ * out_w_;
        const int kdim = channels_ / group_ * g_.kernel_h * g_.kernel_w;
        const int og = num_output_ / group_;
        for (size_t i = 0; i < bottom.size(); ++i)
            for (int n = 0; n < bottom[i]->shape(0); ++n) {
                im2col(bottom[i]->cpu_data() + n * channels_ * height_ * width_, channels_, height_, width_, g_, out_h_,
                    out_w_, col_.mutable_cpu_data());
                Dtype* out = top[i]->mutable_cpu_data() + n * num_output_ * spatial;
                for (int gi = 0; gi < group_; ++gi)
                    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, og, spatial, kdim, Dtype(1),
                        this->blobs_[0]->cpu_data() + gi * og * kdim, col_.cpu_data() + gi * kdim * spatial, Dtype(0),
                        out + gi * og * spatial);
                if (bias_term_)
                    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, num_output_, spatial, 1, Dtype(1),
                        this->blobs_[1]->cpu_data(), bias_multiplier_.cpu_data(), Dtype(1), out);
            }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const int spatial = out_h_ * out_w_;
        const int kdim = channels_ / group_ * g_.kernel_h * g_.kernel_w;
        const int og = num_output_ / group_;
        for (size_t i = 0; i < top.size(); ++i)
            for (int n = 0; n < bottom[i]->shape(0); ++n) {
                const Dtype* dy = top[i]->cpu_diff() + n * num_output_ * spatial;
                if (bias_term_ && this->param_propagate_down(1))
                    caffe_cpu_gemv<Dtype>(CaffeNoTrans, num_output_, spatial, Dtype(1), dy, bias_multiplier_.cpu_data(),
                        Dtype(1), this->blobs_[1]->mutable_cpu_diff());
                if (!this->param_propagate_down(0) && !propagate_down[i])
                    continue;
                im2col(bottom[i]->cpu_data() + n * channels_ * height_ * width_, channels_, height_, width_, g_, out_h_,
                    out_w_, col_.mutable_cpu_data());
                if (this->param_propagate_down(0))
                    for (int gi = 0; gi < group_; ++gi)
                        caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeTrans, og, kdim, spatial, Dtype(1),
                            dy + gi * og * spatial, col_.cpu_data() + gi * kdim * spatial, Dtype(1),
                            this->blobs_[0]->mutable_cpu_diff() + gi * og * kdim);
                if (propagate_down[i]) {
                    for (int gi = 0; gi < group_; ++gi)
                        caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, kdim, spatial, og, Dtype(1),
                            this->blobs_[0]->cpu_data() + gi * og * kdim, dy + gi * og * spatial, Dtype(0),
                            col_.mutable_cpu_data() + gi * kdim * spatial);
                    col2im(col_.cpu_data(), channels_, height_, width_, g_, out_h_, out_w_,
                        bottom[i]->mutable_cpu_diff() + n * channels_ * height_ * width_);
                }
            }
    }

private:
    Geometry g_;
    int height_ = 0, width_ = 0, out_h_ = 0, out_w_ = 0;
    Blob<Dtype> col_, bias_multiplier_;
};

template <typename Dtype> class Im2colLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "Im2col takes (N, C, H, W) inputs in this build");
        g_ = conv_geometry(this->layer_param_.convolution_param());
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "");
        c_ = bottom[0]->shape(1);
        h_ = bottom[0]->shape(2);
        w_ = bottom[0]->shape(3);
        oh_ = conv_out(h_, g_.pad_h, g_.dil_h, g_.kernel_h, g_.stride_h);
        ow_ = conv_out(w_, g_.pad_w, g_.dil_w, g_.kernel_w, g_.stride_w);
        NN_CHECK_LE(int64_t(c_) * g_.kernel_h * g_.kernel_w, int64_t(INT_MAX), "");
        top[0]->Reshape(std::vector<int> { bottom[0]->shape(0), c_ * g_.kernel_h * g_.kernel_w, oh_, ow_ });
    }
    const char* type() const override { return "Im2col"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        for (int n = 0; n < bottom[0]->shape(0); ++n)
            im2col(bottom[0]->cpu_data() + n * c_ * h_ * w_, c_, h_, w_, g_, oh_, ow_,
                top[0]->mutable_cpu_data() + n * top[0]->count(1));
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        for (int n = 0; n < bottom[0]->shape(0); ++n)
            col2im(top[0]->cpu_diff() + n * top[0]->count(1), c_, h_, w_, g_, oh_, ow_,
                bottom[0]->mutable_cpu_diff() + n * c_ * h_ * w_);
    }

private:
    Geometry g_;
    int c_ = 0, h_ = 0, w_ = 0, oh_ = 0, ow_ = 0;
};

template <typename Dtype> class PoolingLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const PoolingParameter& p = this->layer_param_.pooling_param();
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "Pooling takes (N, C, H, W) inputs");
        global_ = p.global_pooling();
        if (global_) {
            NN_CHECK(!(p.has_kernel_size() || p.has_kernel_h() || p.has_kernel_w()),
                "With Global_pooling: true Filter size cannot specified");
        } else {
            NN_CHECK(!p.has_kernel_size() != !(p.has_kernel_h() && p.has_kernel_w()),
                "Filter size is kernel_size OR kernel_h and kernel_w; not both");
            NN_CHECK(p.has_kernel_size() || (p.has_kernel_h() && p.has_kernel_w()),
                "For non-square filters both kernel_h and kernel_w are required.");
        }
        kh_ = int(p.has_kernel_size() ? p.kernel_size() : p.kernel_h());
        kw_ = int(p.has_kernel_size() ? p.kernel_size() : p.kernel_w());
        ph_ = int(p.has_pad_h() ? p.pad_h() : p.pad());
        pw_ = int(p.has_pad_w() ? p.pad_w() : p.pad());
        sh_ = int(p.has_stride_h() ? p.stride_h() : p.stride());
        sw_ = int(p.has_stride_w() ? p.stride_w() : p.stride());
        if (!global_)
            NN_CHECK(kh_ > 0 && kw_ > 0, "Filter dimensions cannot be zero.");
        NN_CHECK(sh_ > 0 && sw_ > 0 && ph_ >= 0 && pw_ >= 0 && kh_ < 65536 && kw_ < 65536 && ph_ < 65536 && pw_ < 65536,
            "pooling geometry out of range");
        if (ph_ || pw_) {
            NN_CHECK(p.pool() == PoolingParameter_PoolMethod_AVE || p.pool() == PoolingParameter_PoolMethod_MAX,
                "Padding implemented only for average and max pooling.");
            NN_CHECK_LT(ph_, kh_, "");
            NN_CHECK_LT(pw_, kw_, "");
        }
        NN_CHECK(
            p.pool() != PoolingParameter_PoolMethod_STOCHASTIC, "Stochastic pooling is not available in this build");
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_EQ(
            bottom[0]->num_axes(), 4, "Input must have 4 axes, corresponding to (num, channels, height, width)");
        c_ = bottom[0]->shape(1);
        h_ = bottom[0]->shape(2);
        w_ = bottom[0]->shape(3);
        if (global_) {
            kh_ = h_;
            kw_ = w_;
        }
        NN_CHECK(kh_ > 0 && kw_ > 0, "pooling over an empty input");
        oh_ = int(std::ceil(double(h_ + 2 * ph_ - kh_) / sh_)) + 1;
        ow_ = int(std::ceil(double(w_ + 2 * pw_ - kw_) / sw_)) + 1;
        if (ph_ || pw_) {
            if ((oh_ - 1) * sh_ >= h_ + ph_)
                --oh_;
            if ((ow_ - 1) * sw_ >= w_ + pw_)
                --ow_;
        }
        NN_CHECK(oh_ >= 1 && ow_ >= 1, "pooling output would be empty");
        top[0]->Reshape(std::vector<int> { bottom[0]->shape(0), c_, oh_, ow_ });
        if (top.size() > 1)
            top[1]->ReshapeLike(*top[0]);
        mask_.Reshape(top[0]->shape());
    }
    const char* type() const override { return "Pooling"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int MinTopBlobs() const override { return 1; }
    int MaxTopBlobs() const override
    {
        return this->layer_param_.pooling_param().pool() == PoolingParameter_PoolMethod_MAX ? 2 : 1;
    }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const bool max = this->layer_param_.pooling_param().pool() == PoolingParameter_PoolMethod_MAX;
        const Dtype* x = bottom[0]->cpu_data();
        Dtype* y = top[0]->mutable_cpu_data();
        int* mask = mask_.mutable_cpu_data();
        const int planes = bottom[0]->shape(0) * c_;
        for (int pl = 0; pl < planes; ++pl) {
            const Dtype* xp = x + pl * h_ * w_;
            for (int oh = 0; oh < oh_; ++oh)
                for (int ow = 0; ow < ow_; ++ow) {
                    const auto [hs, ws, he, we, pool_size] = window(oh, ow);
                    const int o = (pl * oh_ + oh) * ow_ + ow;
                    if (max) {
                        Dtype best = -FLT_MAX;
                        int arg = -1;
                        for (int ih = hs; ih < he; ++ih)
                            for (int iw = ws; iw < we; ++iw)
                                if (xp[ih * w_ + iw] > best) {
                                    best = xp[ih * w_ + iw];
                                    arg = ih * w_ + iw;
                                }
                        y[o] = best;
                        mask[o] = arg;
                        if (top.size() > 1)
                            top[1]->mutable_cpu_data()[o] = Dtype(arg);
                    } else {
                        Dtype s = 0;
                        for (int ih = hs; ih < he; ++ih)
                            for (int iw = ws; iw < we; ++iw)
                                s += xp[ih * w_ + iw];
                        y[o] = s / Dtype(pool_size);
                    }
                }
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        if (!propagate_down[0])
            return;
        const bool max = this->layer_param_.pooling_param().pool() == PoolingParameter_PoolMethod_MAX;
        const Dtype* dy = top[0]->cpu_diff();
        Dtype* dx = bottom[0]->mutable_cpu_diff();
        caffe_set(bottom[0]->count(), Dtype(0), dx);
        const int* mask = mask_.cpu_data();
        const int planes = bottom[0]->shape(0) * c_;
        for (int pl = 0; pl < planes; ++pl) {
            Dtype* dxp = dx + pl * h_ * w_;
            for (int oh = 0; oh < oh_; ++oh)
                for (int ow = 0; ow < ow_; ++ow) {
                    const int o = (pl * oh_ + oh) * ow_ + ow;
                    if (max) {
                        if (mask[o] >= 0)
                            dxp[mask[o]] += dy[o];
                        continue;
                    }
                    const auto [hs, ws, he, we, pool_size] = window(oh, ow);
                    for (int ih = hs; ih < he; ++ih)
                        for (int iw = ws; iw < we; ++iw)
                            dxp[ih * w_ + iw] += dy[o] / Dtype(pool_size);
                }
        }
    }

private:
    // The input rows and columns output (oh, ow) pools, clipped to the input; its size counts
    // the padding, as average pooling divides by it.
    struct Window {
        int hs, ws, he, we, pool_size;
    };
    Window window(int oh, int ow) const
    {
        const int hs = oh * sh_ - ph_, ws = ow * sw_ - pw_;
        const int he = std::min(hs + kh_, h_ + ph_), we = std::min(ws + kw_, w_ + pw_);
        return { std::max(hs, 0), std::max(ws, 0), std::min(he, h_), std::min(we, w_), (he - hs) * (we - ws) };
    }

    bool global_ = false;
    int kh_ = 0, kw_ = 0, ph_ = 0, pw_ = 0, sh_ = 1, sw_ = 1, c_ = 0, h_ = 0, w_ = 0, oh_ = 0, ow_ = 0;
    Blob<int> mask_;
};

// Deconvolution: the convolution's data gradient as the forward pass. Weights are
// (input channels, output channels / group, kh, kw); output = stride (in - 1) + extent - 2 pad.
template <typename Dtype> class DeconvolutionLayer : public Layer<Dtype>, GroupedChannels
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const BV<Dtype>& bottom, const BV<Dtype>&) override
    {
        const ConvolutionParameter& p = this->layer_param_.convolution_param();
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "Deconvolution takes (N, C, H, W) inputs in this build");
        NN_CHECK_EQ(bottom[0]->CanonicalAxisIndex(p.axis()), 1, "Deconvolution runs over axis 1 in this build");
        g_ = conv_geometry(p);
        set_up_groups(p, bottom[0]->shape(1));
        this->SetUpWeights({ channels_, num_output_ / group_, g_.kernel_h, g_.kernel_w }, p.weight_filler(), bias_term_,
            num_output_, p.bias_filler());
    }
    void Reshape(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        NN_CHECK_EQ(bottom[0]->num_axes(), 4, "");
        NN_CHECK_EQ(bottom[0]->shape(1), channels_, "Input size incompatible with convolution kernel.");
        in_h_ = bottom[0]->shape(2);
        in_w_ = bottom[0]->shape(3);
        auto out = [](int in, int stride, int dil, int kernel, int pad) {
            const int64_t o = int64_t(stride) * (in - 1) + int64_t(dil) * (kernel - 1) + 1 - 2 * int64_t(pad);
            NN_CHECK(o >= 1 && o <= INT_MAX, "deconvolution output size " << o << " out of range");
            return int(o);
        };
        out_h_ = out(in_h_, g_.stride_h, g_.dil_h, g_.kernel_h, g_.pad_h);
        out_w_ = out(in_w_, g_.stride_w, g_.dil_w, g_.kernel_w, g_.pad_w);
        top[0]->Reshape(std::vector<int> { bottom[0]->shape(0), num_output_, out_h_, out_w_ });
        col_.Reshape(std::vector<int> { num_output_ * g_.kernel_h * g_.kernel_w, in_h_ * in_w_ });
    }
    const char* type() const override { return "Deconvolution"; }
    int ExactNumBottomBlobs() const override { return 1; }
    int ExactNumTopBlobs() const override { return 1; }

protected:
    void Forward_cpu(const BV<Dtype>& bottom, const BV<Dtype>& top) override
    {
        const int spatial = in_h_ * in_w_, kdim = num_output_ / group_ * g_.kernel_h * g_.kernel_w;
        const int cg = channels_ / group_, out_count = num_output_ * out_h_ * out_w_;
        for (int n = 0; n < bottom[0]->shape(0); ++n) {
            const Dtype* x = bottom[0]->cpu_data() + n * channels_ * spatial;
            for (int gi = 0; gi < group_; ++gi)
                caffe_cpu_gemm<Dtype>(CaffeTrans, CaffeNoTrans, kdim, spatial, cg, Dtype(1),
                    this->blobs_[0]->cpu_data() + gi * cg * kdim, x + gi * cg * spatial, Dtype(0),
                    col_.mutable_cpu_data() + gi * kdim * spatial);
            Dtype* y = top[0]->mutable_cpu_data() + n * out_count;
            col2im(col_.cpu_data(), num_output_, out_h_, out_w_, g_, in_h_, in_w_, y);
            if (bias_term_)
                for (int o = 0; o < num_output_; ++o)
                    caffe_add_scalar(out_h_ * out_w_, this->blobs_[1]->cpu_data()[o], y + o * out_h_ * out_w_);
        }
    }
    void Backward_cpu(const BV<Dtype>& top, const std::vector<bool>& propagate_down, const BV<Dtype>& bottom) override
    {
        const int spatial = in_h_ * in_w_, kdim = num_output_ / group_ * g_.kernel_h * g_.kernel_w;
        const int cg = channels_ / group_, out_count = num_output_ * out_h_ * out_w_;
        for (int n = 0; n < bottom[0]->shape(0); ++n) {
            const Dtype* dy = top[0]->cpu_diff() + n * out_count;
            if (bias_term_ && this->param_propagate_down(1))
                for (int o = 0; o < num_output_; ++o) {
                    Dtype sum = 0;
                    for (int k = 0; k < out_h_ * out_w_; ++k)
                        sum += dy[o * out_h_ * out_w_ + k];
                    this->blobs_[1]->mutable_cpu_diff()[o] += sum;
                }
            im2col(dy, num_output_, out_h_, out_w_, g_, in_h_, in_w_, col_.mutable_cpu_data());
            const Dtype* x = bottom[0]->cpu_data() + n * channels_ * spatial;
            for (int gi = 0; gi < group_; ++gi) {
                if (this->param_propagate_down(0))
                    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeTrans, cg, kdim, spatial, Dtype(1), x + gi * cg * spatial,
                        col_.cpu_data() + gi * kdim * spatial, Dtype(1),
                        this->blobs_[0]->mutable_cpu_diff() + gi * cg * kdim);
                if (propagate_down[0])
                    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, cg, spatial, kdim, Dtype(1),
                        this->blobs_[0]->cpu_data() + gi * cg * kdim, col_.cpu_data() + gi * kdim * spatial, Dtype(0),
                        bottom[0]->mutable_cpu_diff() + n * channels_ * spatial + gi * cg * spatial);
            }
        }
    }

private:
    Geometry g_;
    int in_h_ = 0, in_w_ = 0, out_h_ = 0, out_w_ = 0;
    Blob<Dtype> col_;
};

} // namespace

NN_DEFINE_ENGINE_CREATOR(GetConvolutionLayer, ConvolutionLayer, convolution_param)
NN_DEFINE_ENGINE_CREATOR(GetPoolingLayer, PoolingLayer, pooling_param)
NN_DEFINE_CREATOR(Creator_Im2colLayer, Im2colLayer)
NN_DEFINE_CREATOR(Creator_DeconvolutionLayer, DeconvolutionLayer)

} // namespace caffe
