// A layer's weight matrix W (rows x cols, row-major) as its products ask for it. The layer asks
// for products and never sees how the weights are held or which instruction set multiplies
// them: single precision packs W for the dispatched kernels of kit/common/math (the layout the
// product asked for, chosen at construction), double precision multiplies W as it is. Another
// holding (int8 weights, their scales) would stand behind the same calls.
//
// Weights that may change (training) are kept beside the packed copy and compared on each call,
// the copy made again when they differ: comparing costs a small part of packing. Fixed weights
// (Blob::FixData) are packed once and neither kept nor compared.
#pragma once

#include <vector>

namespace caffe
{

template <typename Dtype> class WeightMatrix
{
public:
    // The products the weights are packed for: a product of many rows plus a bias
    // (biased_product), or one sample's product added to its row (add_product).
    enum class Layout { BiasedProduct, RecurrentProduct };
    explicit WeightMatrix(Layout layout = Layout::BiasedProduct)
        : layout_(layout)
    {
    }

    // The weights of the next products (W unchanged until the next bind); `fixed`: W's contents
    // never change again.
    void bind(const Dtype* W, int rows, int cols, bool fixed);

    // C (M x rows) = A W^T (A: M x cols) plus the bias row in every row, bit for bit the zeroed
    // product of caffe_cpu_gemm followed by caffe_add_bias_rows (`ones`: M ones).
    void biased_product(int M, const Dtype* A, const Dtype* ones, const Dtype* bias, Dtype* C);
    // C (M x rows) = A W^T, as caffe_cpu_gemm's zeroed product.
    void product(int M, const Dtype* A, Dtype* C) const;
    // y (rows) += W x (x: cols), bit for bit y + the one-row product (`scratch`: rows values the
    // call may use).
    void add_product(const Dtype* x, Dtype* y, Dtype* scratch);

private:
    // W packed, packing or comparing it at the first call after bind.
    const float* packed();
    const float* pack(const float* W, bool fixed);

    Layout layout_;
    const Dtype* W_ = nullptr;
    int rows_ = 0, cols_ = 0;
    bool fixed_ = false;
    std::vector<float> source_, packed_;
    const float* packed_from_ = nullptr;
    const float* bound_packed_ = nullptr; // packed() since the last bind
};

} // namespace caffe
