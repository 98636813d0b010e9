#include "weight_matrix.h"

#include "math/Kernels.h"
#include "math_functions.h"

#include <cstring>
#include <type_traits>

namespace caffe
{

template <typename Dtype> void WeightMatrix<Dtype>::bind(const Dtype* W, int rows, int cols, bool fixed)
{
    W_ = W;
    rows_ = rows;
    cols_ = cols;
    fixed_ = fixed;
    bound_packed_ = nullptr;
}

template <typename Dtype> const float* WeightMatrix<Dtype>::packed()
{
    if constexpr (std::is_same_v<Dtype, float>) {
        if (!bound_packed_)
            bound_packed_ = pack(W_, fixed_);
    }
    return bound_packed_;
}

template <typename Dtype> const float* WeightMatrix<Dtype>::pack(const float* W, bool fixed)
{
    const size_t count = size_t(rows_) * size_t(cols_);
    // Compared bit for bit (a zero's sign counts). A layer of no outputs has no weights, and
    // an empty copy's or matrix's storage may be no pointer at all.
    const auto same_weights = [&] { return count == 0 || std::memcmp(source_.data(), W, sizeof(float) * count) == 0; };
    const bool same_matrix = packed_from_ == W && packed_.size() == count;
    if (fixed) {
        // A copy packed before the weights were fixed is checked once more, then the source dropped.
        if (same_matrix && (source_.empty() || same_weights())) {
            std::vector<float>().swap(source_);
            return packed_.data();
        }
        std::vector<float>().swap(source_);
    } else {
        if (source_.size() == count && same_weights())
            return packed_.data();
        source_.assign(W, W + count);
    }
    packed_.resize(count);
    if (layout_ == Layout::BiasedProduct)
        common::pack_biased_weights_by_eigen_sse_or_avx(rows_, cols_, W, packed_.data());
    else
        common::pack_recurrent_weights_by_eigen_sse_or_avx(rows_, cols_, W, packed_.data());
    packed_from_ = W;
    return packed_.data();
}

template <typename Dtype>
void WeightMatrix<Dtype>::biased_product(int M, const Dtype* A, const Dtype* ones, const Dtype* bias, Dtype* C)
{
    if constexpr (std::is_same_v<Dtype, float>) {
        // Where the kernel sums the product in the order of the general product, one pass over
        // the packed weights.
        if (bias_rows_added_directly<Dtype>(M, rows_)
            && common::biased_product_by_eigen_sse_or_avx(M, rows_, cols_, A, packed(), bias, C))
            return;
    }
    product(M, A, C);
    caffe_add_bias_rows<Dtype>(M, rows_, ones, bias, C);
}

template <typename Dtype> void WeightMatrix<Dtype>::product(int M, const Dtype* A, Dtype* C) const
{
    caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeTrans, M, rows_, cols_, Dtype(1), A, W_, Dtype(0), C);
}

template <typename Dtype> void WeightMatrix<Dtype>::add_product(const Dtype* x, Dtype* y, Dtype* scratch)
{
    if constexpr (std::is_same_v<Dtype, float>) {
        // The kernel adds the product in the bits of the one-row product and the addition.
        if (layout_ == Layout::RecurrentProduct) {
            common::gemv_add_packed_by_eigen_sse_or_avx(rows_, cols_, packed(), x, y);
            return;
        }
    }
    product(1, x, scratch);
    caffe_add(rows_, y, scratch, y);
}

template class WeightMatrix<float>;
template class WeightMatrix<double>;

} // namespace caffe
