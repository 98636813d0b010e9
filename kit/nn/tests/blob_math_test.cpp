#include "layer_factory.h"
#include "math_functions.h"
#include "test_util.h"
#include "weight_matrix.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

using nn_test::failure_of;

TEST(BlobSlices, OffsetsFollowTheLeadingIndices)
{
    caffe::Blob<float> blob(std::vector<int> { 2, 3, 4 });
    const float* start = blob.cpu_data();
    EXPECT_EQ(blob.data_slice_at(std::vector<int> { 1 }) - start, 12);
    EXPECT_EQ(blob.data_slice_at(std::vector<int> { 1 }, 2) - start, 20);
    EXPECT_EQ(blob.data_slice_at(std::vector<int> { 1, 2 }, 3) - start, 23);
    EXPECT_EQ(blob.diff_slice_at(std::vector<int> { 1, 2 }, 3) - blob.cpu_diff(), 23);
    caffe::Blob<float> legacy(std::vector<int> { 2, 3, 4, 5 });
    EXPECT_EQ(legacy.data_slice_at(1) - legacy.cpu_data(), 60);
    struct Case {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        { [&] {
             blob.data_slice_at(std::vector<int> { 1, 2, 3 }, 0);
         },
            "indices.size() <= num_axes() -1" },
        { [&] { blob.offset(std::vector<int> { 1 }, 3); }, "Check failed" },
        { [&] { blob.offset(std::vector<int> { 2 }); }, "indices[size_t(i)] < shape(i)" },
        { [&] { blob.offset(std::vector<int> { -1 }); }, "indices[size_t(i)] >= 0" },
    };
    for (const Case& c : cases)
        EXPECT_NE(failure_of(c.call).find(c.expected), std::string::npos) << c.expected << ": " << failure_of(c.call);
    // Memory shared from a smaller blob is replaced when this blob grows again.
    caffe::Blob<float> big(std::vector<int> { 10 }), small(std::vector<int> { 4 });
    big.Reshape(std::vector<int> { 4 });
    big.ShareData(small);
    big.Reshape(std::vector<int> { 8 });
    big.mutable_cpu_data()[7] = 1.f;
    EXPECT_NE(big.cpu_data(), small.cpu_data());
    blob.reset_data_to(2.5f);
    blob.reset_diff_to(-1.f);
    for (int i = 0; i < blob.count(); ++i) {
        EXPECT_EQ(blob.cpu_data()[i], 2.5f);
        EXPECT_EQ(blob.cpu_diff()[i], -1.f);
    }
}

TEST(BlobProtoForm, RoundTripsBothPrecisionsAndLegacyShapes)
{
    caffe::Blob<double> d(std::vector<int> { 2, 3 });
    nn_test::fill(d, { 0.1, 1e-300, -7.25, 3.0, 1.0 / 3.0, -0.0 });
    caffe::BlobProto proto;
    d.ToProto(&proto, true);
    EXPECT_EQ(proto.double_data_size(), 6);
    caffe::Blob<double> back;
    back.FromProto(proto);
    EXPECT_EQ(back.shape(), d.shape());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.cpu_data()[i], d.cpu_data()[i]);
    caffe::BlobProto legacy;
    legacy.set_num(1);
    legacy.set_channels(2);
    legacy.set_height(1);
    legacy.set_width(2);
    for (int i = 0; i < 4; ++i)
        legacy.add_data(float(i));
    caffe::Blob<float> f;
    f.FromProto(legacy);
    EXPECT_EQ(f.shape(), (std::vector<int> { 1, 2, 1, 2 }));
    caffe::Blob<float> three(std::vector<int> { 2, 1, 2 });
    EXPECT_TRUE(three.ShapeEquals(legacy)) << "a legacy shape pads missing leading axes with 1";
    legacy.clear_data();
    EXPECT_NE(failure_of([&] { f.FromProto(legacy); }).find("Check failed: count_ == proto.data_size() (4 vs. 0)"),
        std::string::npos);
}

TEST(MathEntryPoints, EdgeCases)
{
    // gemm with beta 0 ignores NaN in C; M = 1 agrees with the general case.
    const double A[6] = { 1, 2, 3, 4, 5, 6 }, B[6] = { 1, 0, -1, 2, 0.5, 1 };
    double C[4] = { std::nan(""), std::nan(""), std::nan(""), std::nan("") };
    caffe::caffe_cpu_gemm<double>(caffe::CaffeNoTrans, caffe::CaffeNoTrans, 2, 2, 3, 1.0, A, B, 0.0, C);
    EXPECT_DOUBLE_EQ(C[0], 1 * 1 + 2 * -1 + 3 * 0.5);
    EXPECT_DOUBLE_EQ(C[3], 4 * 0 + 5 * 2 + 6 * 1);
    double row[2] = { 0, 0 };
    caffe::caffe_cpu_gemm<double>(caffe::CaffeNoTrans, caffe::CaffeNoTrans, 1, 2, 3, 1.0, A + 3, B, 0.0, row);
    EXPECT_DOUBLE_EQ(row[0], C[2]);
    EXPECT_DOUBLE_EQ(row[1], C[3]);
    // gemv: 2 x 3 matrix, NoTrans writes 2 entries, Trans writes 3.
    const double x3[3] = { 1, 1, 1 }, x2[2] = { 1, -1 };
    double y[3] = { 0, 0, 99 };
    caffe::caffe_cpu_gemv<double>(caffe::CaffeNoTrans, 2, 3, 1.0, A, x3, 0.0, y);
    EXPECT_EQ(y[0], 6);
    EXPECT_EQ(y[1], 15);
    EXPECT_EQ(y[2], 99);
    caffe::caffe_cpu_gemv<double>(caffe::CaffeTrans, 2, 3, 1.0, A, x2, 0.0, y);
    EXPECT_EQ(y[0], -3);
    EXPECT_EQ(y[1], -3);
    EXPECT_EQ(y[2], -3);
    float s[3] = { -3, 4, -1 };
    float out[3];
    caffe::caffe_sqr(3, s, out);
    EXPECT_EQ(out[0], 9);
    caffe::caffe_sqrt(3, s, out);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 2);
    const float b[3] = { -2, 0.5, 2 };
    caffe::caffe_bound(3, b, -1.f, 1.f, out);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(out[2], 1);
    float keep[2] = { 1, 2 };
    caffe::caffe_add_scalar(0, 5.f, keep);
    caffe::caffe_add_scalar(-3, 5.f, keep);
    EXPECT_EQ(keep[0], 1);
    float big[3] = { 1e30f, -7, 0 };
    caffe::caffe_scal(3, 0.f, big);
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[1], 0);
    float nan_y[2] = { std::nanf(""), std::nanf("") };
    const float two[2] = { 1, 2 };
    caffe::caffe_cpu_scale(2, 3.f, two, nan_y);
    EXPECT_EQ(nan_y[1], 6);
    EXPECT_EQ(caffe::caffe_cpu_dot<float>(0, two, two), 0);
}

namespace
{

template <typename Dtype> void check_bias_rows(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Dtype> value(-4, 4);
    for (int M : { 1, 2, 3, 5, 17, 150 })
        for (int N : { 1, 3, 4, 5, 8, 12, 13, 16, 17, 308, 512 }) {
            std::vector<Dtype> bias(size_t(N), Dtype(0)), ones(size_t(M), Dtype(1)), C(size_t(M) * size_t(N), Dtype(0));
            for (auto& b : bias)
                b = value(rng);
            for (auto& c : C)
                c = value(rng);
            // A negative zero on both sides where the sum is taken directly: the blocked product
            // gives +0 there, a plain sum -0. (Eigen's small products give either sign there,
            // by the alignment of the buffers.)
            if (std::is_same_v<Dtype, float> && M >= 2 && N % 4 == 0 && M + N + 1 >= 20) {
                bias[0] = Dtype(-0.0);
                C[0] = Dtype(-0.0);
            }
            auto expected = C;
            caffe::caffe_cpu_gemm<Dtype>(caffe::CaffeNoTrans, caffe::CaffeNoTrans, M, N, 1, Dtype(1), ones.data(),
                bias.data(), Dtype(1), expected.data());
            caffe::caffe_add_bias_rows<Dtype>(M, N, ones.data(), bias.data(), C.data());
            EXPECT_EQ(std::memcmp(C.data(), expected.data(), sizeof(Dtype) * C.size()), 0) << "M " << M << " N " << N;
        }
}

// The biased product against the product and the bias rows it stands for, bit for bit, with
// one WeightMatrix kept across the calls: each call after the first draws new weights
// (as training would), or keeps them, or changes a single one of them; the last two take the
// weights as fixed, the first of them changed once more since the copy was packed.
template <typename Dtype> void check_biased_product(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Dtype> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-8, 3);
    auto draw = [&](size_t n) {
        std::vector<Dtype> v(n);
        for (auto& x : v)
            x = std::ldexp(mantissa(rng), exponent(rng));
        return v;
    };
    struct Case {
        int M, N, K;
    };
    // The line model's gates and labels, widths in the kernel's every kind of block, and sizes
    // it turns down (one row, a width not in fours, a product taken coefficient by coefficient).
    const Case cases[] = { { 37, 512, 64 }, { 37, 512, 256 }, { 41, 308, 256 }, { 6, 48, 5 }, { 9, 20, 70 },
        { 1, 512, 64 }, { 5, 18, 9 }, { 2, 8, 3 } };
    for (const Case& c : cases) {
        caffe::WeightMatrix<Dtype> weights;
        const std::vector<Dtype> ones(size_t(c.M), Dtype(1));
        auto W = draw(size_t(c.N) * size_t(c.K));
        constexpr int kCalls = 6, kFirstFixedCall = 4;
        for (int call = 0; call < kCalls; ++call) {
            if (call == 1)
                W = draw(W.size());
            else if (call == 3 || call == kFirstFixedCall)
                W[W.size() / 2 + size_t(call)] = W[W.size() / 2 + size_t(call)] * Dtype(3);
            const auto A = draw(size_t(c.M) * size_t(c.K));
            const auto bias = draw(size_t(c.N));
            std::vector<Dtype> expected(size_t(c.M) * size_t(c.N), Dtype(7)), got(expected.size(), Dtype(5));
            caffe::caffe_cpu_gemm<Dtype>(caffe::CaffeNoTrans, caffe::CaffeTrans, c.M, c.N, c.K, Dtype(1), A.data(),
                W.data(), Dtype(0), expected.data());
            caffe::caffe_add_bias_rows<Dtype>(c.M, c.N, ones.data(), bias.data(), expected.data());
            weights.bind(W.data(), c.N, c.K, call >= kFirstFixedCall);
            weights.biased_product(c.M, A.data(), ones.data(), bias.data(), got.data());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(Dtype) * got.size()), 0)
                << "M " << c.M << " N " << c.N << " K " << c.K << " call " << call;
        }
    }
}

} // namespace

// One sample's product added to its row, against the one-row product and the addition it stands
// for, bit for bit: recurrent weights (packed for the kernel in single precision) and weights
// held for the biased product, rebound with new weights between calls (as training changes
// them) and then fixed.
template <typename Dtype> void check_added_product(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Dtype> value(-1, 1);
    auto draw = [&](size_t n) {
        std::vector<Dtype> v(n);
        for (auto& x : v)
            x = value(rng);
        return v;
    };
    struct Case {
        int rows, cols;
    };
    // The line model's gates, and shapes past the kernel's whole groups of rows and packets.
    const Case cases[] = { { 512, 128 }, { 512, 256 }, { 20, 5 }, { 12, 3 }, { 4, 1 }, { 36, 9 } };
    using Layout = typename caffe::WeightMatrix<Dtype>::Layout;
    for (const Layout layout : { Layout::RecurrentProduct, Layout::BiasedProduct })
        for (const Case& c : cases) {
            caffe::WeightMatrix<Dtype> weights(layout);
            auto W = draw(size_t(c.rows) * size_t(c.cols));
            for (int call = 0; call < 4; ++call) {
                if (call == 1 || call == 2)
                    W = draw(W.size());
                weights.bind(W.data(), c.rows, c.cols, call == 3);
                const auto x = draw(size_t(c.cols));
                const auto y = draw(size_t(c.rows));
                std::vector<Dtype> row(y.size()), expected(y.size()), got = y, scratch(y.size());
                caffe::caffe_cpu_gemm<Dtype>(caffe::CaffeNoTrans, caffe::CaffeTrans, 1, c.rows, c.cols, Dtype(1),
                    x.data(), W.data(), Dtype(0), row.data());
                caffe::caffe_add<Dtype>(c.rows, y.data(), row.data(), expected.data());
                weights.add_product(x.data(), got.data(), scratch.data());
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(Dtype) * got.size()), 0)
                    << "rows " << c.rows << " cols " << c.cols << " call " << call;
            }
        }
}

TEST(MathFunctions, AddedProductIsTheOneRowProductAdded)
{
    check_added_product<float>(21);
    check_added_product<double>(22);
}

TEST(MathFunctions, BiasedProductIsTheProductWithTheBiasRows)
{
    check_biased_product<float>(12);
    check_biased_product<double>(13);
}

TEST(MathFunctions, BiasRowsAddBitForBitAsTheOneDeepProduct)
{
    check_bias_rows<float>(3);
    check_bias_rows<double>(4);
}
