// Text printers of a layer computation for diagnostics: matrices, blob data and gradients, and
// the matrix product and element-wise sum they show step by step. Every line ends with a
// newline and a flush.
#pragma once

#include "blob.h"
#include "math_functions.h"

#include <ostream>
#include <string>

namespace caffe
{

template <typename Dtype>
void print_matrix(
    CAFFE_TRANSPOSE trans, const Dtype* data, int rows, int cols, const std::string& name, std::ostream& os);

template <typename Dtype>
void caffe_explain_gemm(CAFFE_TRANSPOSE transA, CAFFE_TRANSPOSE transB, int M, int N, int K, Dtype alpha,
    const Dtype* A, const Dtype* B, Dtype beta, const Dtype* C, const std::string& nameA, const std::string& nameB,
    const std::string& nameC, std::ostream& os);

template <typename Dtype>
void caffe_explain_add(int n, const Dtype* a, const Dtype* b, const Dtype* y, const std::string& nameA,
    const std::string& nameB, const std::string& nameY, std::ostream& os);

} // namespace caffe

struct ActivationPrint {
    template <typename Dtype>
    static void print_activations_static(const caffe::Blob<Dtype>& blob, const std::string& name, std::ostream& os);
};

struct ErrorPrint {
    template <typename Dtype>
    static void print_errors_static(const caffe::Blob<Dtype>& blob, const std::string& name, std::ostream& os);
};
