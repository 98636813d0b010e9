#include "explain_printers.h"

#include <vector>

namespace caffe
{

template <typename Dtype>
void print_matrix(
    CAFFE_TRANSPOSE trans, const Dtype* data, int rows, int cols, const std::string& name, std::ostream& os)
{
    os << name << " : dimensions (";
    if (trans == CaffeNoTrans) {
        os << rows << " , " << cols << ")" << std::endl;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c)
                os << data[r * cols + c] << " ";
            os << std::endl;
        }
        return;
    }
    os << cols << " , " << rows << ")  (was transposed)" << std::endl;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            os << data[c * rows + r] << " ";
        os << std::endl;
    }
}

template <typename Dtype>
void caffe_explain_gemm(CAFFE_TRANSPOSE transA, CAFFE_TRANSPOSE transB, int M, int N, int K, Dtype alpha,
    const Dtype* A, const Dtype* B, Dtype beta, const Dtype* C, const std::string& nameA, const std::string& nameB,
    const std::string& nameC, std::ostream& os)
{
    os << "Computing " << nameC << " <= " << alpha << " " << nameA << " * " << nameB;
    if (beta != Dtype(0)) {
        os << " + " << beta << " * " << nameC << std::endl;
        print_matrix(CaffeNoTrans, C, M, N, nameC + " before", os);
    }
    os << std::endl;
    print_matrix(transA, A, M, K, nameA, os);
    print_matrix(transB, B, K, N, nameB, os);
    std::vector<Dtype> copy(C, C + size_t(M) * size_t(N));
    caffe_cpu_gemm<Dtype>(transA, transB, M, N, K, alpha, A, B, beta, copy.data());
    print_matrix(CaffeNoTrans, copy.data(), M, N, nameC + " after", os);
}

template <typename Dtype>
void caffe_explain_add(int n, const Dtype* a, const Dtype* b, const Dtype* y, const std::string& nameA,
    const std::string& nameB, const std::string& nameY, std::ostream& os)
{
    os << "computing " << nameY << " <= " << nameA << " + " << nameB << std::endl;
    for (int j = 0; j < n; ++j)
        os << nameY << "[" << j << "]"
           << " = " << y[j] << " = " << a[j] << " + " << b[j] << std::endl;
}

namespace
{

template <typename Dtype>
void print_blob(const Blob<Dtype>& blob, const Dtype* values, const std::string& name, std::ostream& os)
{
    os << "printing blob: " << name << std::endl;
    if (blob.num_axes() == 0) {
        os << "empty" << std::endl;
        return;
    }
    int split = 0, largest = 0;
    for (int a = 0; a + 1 < blob.num_axes(); ++a)
        if (blob.shape(a) > largest) {
            largest = blob.shape(a);
            split = a;
        }
    os << "dimensions : ";
    for (int a = 0; a < blob.num_axes(); ++a) {
        os << blob.shape(a) << " ";
        if (a == split)
            os << " / ";
    }
    os << std::endl;
    // An axis of extent 0 after the split leaves rows without values: nothing to print.
    const int row = blob.count(split + 1);
    const int rows = row > 0 ? blob.count() / row : 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < row; ++c)
            os << values[r * row + c] << " ";
        os << std::endl;
    }
    os << std::endl;
}

} // namespace

#define NN_EXPLAIN_INSTANTIATE(T)                                                                                      \
    template void print_matrix<T>(CAFFE_TRANSPOSE, const T*, int, int, const std::string&, std::ostream&);             \
    template void caffe_explain_gemm<T>(CAFFE_TRANSPOSE, CAFFE_TRANSPOSE, int, int, int, T, const T*, const T*, T,     \
        const T*, const std::string&, const std::string&, const std::string&, std::ostream&);                          \
    template void caffe_explain_add<T>(                                                                                \
        int, const T*, const T*, const T*, const std::string&, const std::string&, const std::string&, std::ostream&);
NN_EXPLAIN_INSTANTIATE(float)
NN_EXPLAIN_INSTANTIATE(double)

} // namespace caffe

template <typename Dtype>
void ActivationPrint::print_activations_static(
    const caffe::Blob<Dtype>& blob, const std::string& name, std::ostream& os)
{
    caffe::print_blob(blob, blob.cpu_data(), name, os);
}

template <typename Dtype>
void ErrorPrint::print_errors_static(const caffe::Blob<Dtype>& blob, const std::string& name, std::ostream& os)
{
    caffe::print_blob(blob, blob.cpu_diff(), name, os);
}

template void ActivationPrint::print_activations_static<float>(
    const caffe::Blob<float>&, const std::string&, std::ostream&);
template void ActivationPrint::print_activations_static<double>(
    const caffe::Blob<double>&, const std::string&, std::ostream&);
template void ErrorPrint::print_errors_static<float>(const caffe::Blob<float>&, const std::string&, std::ostream&);
template void ErrorPrint::print_errors_static<double>(const caffe::Blob<double>&, const std::string&, std::ostream&);
