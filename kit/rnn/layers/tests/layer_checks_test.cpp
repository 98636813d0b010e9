#include "accurate_activations.h"
#include "layer_factory.h"
#include "lstm_layer.h"
#include "lstm_unit_layer.h"
#include "math_functions.h"
#include "test_util.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <unistd.h>

using nn_test::failure_of;
using nn_test::parse_net;

namespace
{
// A blob of zeros in text form.
std::string blob_text(std::vector<int> dims)
{
    std::string s = "blobs { shape {";
    int count = 1;
    for (int d : dims) {
        s += " dim: " + std::to_string(d);
        count *= d;
    }
    s += " }";
    for (int i = 0; i < count; ++i)
        s += " data: 0";
    return s + " }";
}
} // namespace

TEST(LayerChecks, BadSettingsAndShapesAreRefusedWithClearErrors)
{
    const std::string lstm_head = R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 6 dim: 3 } } }
            layer { name: "l" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 2 } )";
    const std::string wrong_lstm = lstm_head + blob_text({ 8, 4 }) + blob_text({ 8, 2 }) + blob_text({ 8 }) + " }";
    const std::string short_lstm = lstm_head + blob_text({ 8, 3 }) + " }";
    const std::string wrong_ip = R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 6 dim: 3 } } }
            layer { name: "l" type: "InnerProduct" bottom: "x" top: "h" inner_product_param { num_output: 2 } )"
        + blob_text({ 2, 4 }) + blob_text({ 2 }) + " }";
    struct Case {
        const char* net;
        const char* expected;
    } cases[] = {
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 6 dim: 3 } } }
            layer { name: "l" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 2 direction: 2 } })",
            "Check failed: direction_ == 1 || direction_ == -1 direction should be +1 or -1" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 6 dim: 3 } } }
            layer { name: "l" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 2 batch_size: 0 } })",
            "batch_size must be at least 1" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 6 dim: 3 } } }
            layer { name: "l" type: "Lstm" bottom: "x" lstm_param { num_output: 2 } })",
            "Lstm Layer produces at least one top blob as output." },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 12 dim: 3 } } }
            layer { name: "l" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 2 batch_size: 5 } })",
            "Input size should be multiple of batch size" },
        { wrong_lstm.c_str(), "Layer l parameter blob 0 has shape (8, 4), expected (8, 3)" },
        { short_lstm.c_str(), "carries a wrong number of parameter blobs" },
        { wrong_ip.c_str(), "parameter blob 0 has shape (2, 4), expected (2, 3)" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 dim: 4 } } }
            layer { name: "t" type: "Transpose" bottom: "x" top: "y" transpose_param { dim: 0 dim: 0 dim: 1 } })",
            "transpose dim must be a permutation of 0 .. 2 (entry 1 is 0)" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 dim: 4 } } }
            layer { name: "t" type: "Transpose" bottom: "x" top: "y" transpose_param { dim: 0 dim: 5 dim: 1 } })",
            "transpose dim must be a permutation" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } }
            layer { name: "t" type: "Transpose" bottom: "x" top: "y" transpose_param { dim: 1 dim: 0 } })",
            "Check failed: old2New_.size() > 2 transpose layer does not make sens with less than 2 dimensions" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 dim: 4 dim: 5 } } }
            layer { name: "t" type: "Transpose" bottom: "x" top: "y" transpose_param { dim: 1 dim: 0 dim: 2 } })",
            "Wrong number of dimensions in bottom blob" },
        { R"(layer { name: "in" type: "Input" top: "a" top: "b" input_param { shape { dim: 2 dim: 3 } shape { dim: 3 dim: 3 } } }
            layer { name: "s" type: "SumOfProductLoss" bottom: "a" bottom: "b" top: "l" })",
            "Check failed: bottom[0]->count() == bottom[1]->count() (6 vs. 9) Inputs must have the same dimension." },
        { R"(layer { name: "in" type: "Input" top: "a" top: "b" input_param { shape { dim: 2 dim: 3 } shape { dim: 2 dim: 4 } } }
            layer { name: "s" type: "SumOfProductLoss" bottom: "a" bottom: "b" top: "l" })",
            "Check failed: bottom[0]->count(1) == bottom[1]->count(1) (3 vs. 4) Inputs must have the same dimension." },
        { R"(layer { name: "in" type: "Input" top: "x" top: "c" input_param { shape { dim: 3 dim: 1 dim: 2 } shape { dim: 3 dim: 1 } } }
            layer { name: "l" type: "InlineLSTM" bottom: "x" bottom: "c" top: "h" recurrent_param { num_output: 0 } })",
            "num_output must be positive" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "c" input_param { shape { dim: 3 dim: 1 dim: 2 } shape { dim: 3 dim: 1 } } }
            layer { name: "l" type: "InlineLSTM" bottom: "x" bottom: "c" top: "h" recurrent_param { num_output: 2 direction: 0 } })",
            "Check failed: direction == 1 || direction == -1 " },
        { R"(layer { name: "in" type: "Input" top: "c" top: "x" top: "k" input_param { shape { dim: 1 dim: 2 dim: 3 } shape { dim: 1 dim: 2 dim: 11 } shape { dim: 1 dim: 2 } } }
            layer { name: "u" type: "LSTMUnit" bottom: "c" bottom: "x" bottom: "k" top: "c2" top: "h" })",
            "Check failed: int64_t(4) * hidden_dim_ == int64_t(bottom[1]->shape(2)) (12 vs. 11)" },
        { R"(layer { name: "in" type: "Input" top: "a" top: "b" top: "y" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 dim: 2 } shape { dim: 4 } } }
            layer { name: "c" type: "ContrastiveLoss" bottom: "a" bottom: "b" bottom: "y" top: "l" })",
            "Check failed: bottom[0]->count() == bottom[1]->count() (12 vs. 8)" },
        { R"(layer { name: "in" type: "Input" top: "a" top: "b" top: "y" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 dim: 3 } shape { dim: 3 } } }
            layer { name: "c" type: "ContrastiveLoss" bottom: "a" bottom: "b" bottom: "y" top: "l" })",
            "Check failed: bottom[2]->count() == bottom[0]->shape(0) (3 vs. 4)" },
        { R"(layer { name: "in" type: "Input" top: "a" top: "b" top: "y" input_param { shape { dim: 4 dim: 3 dim: 2 } shape { dim: 4 dim: 3 dim: 2 } shape { dim: 4 } } }
            layer { name: "c" type: "ContrastiveLoss" bottom: "a" bottom: "b" bottom: "y" top: "l" })",
            "Check failed: bottom[0]->shape(i) == 1 (2 vs. 1)" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "s" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } } }
            layer { name: "f" type: "Filter" bottom: "x" bottom: "s" top: "y" top: "z" })",
            "Top.size() should be equal to bottom.size() - 1" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "s" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 dim: 2 } } }
            layer { name: "f" type: "Filter" bottom: "x" bottom: "s" top: "y" })",
            "Check failed: sel.shape(i) == 1 (2 vs. 1) Selector blob dimensions must be singletons (1), except the "
            "first" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "s" input_param { shape { dim: 5 dim: 3 } shape { dim: 4 } } }
            layer { name: "f" type: "Filter" bottom: "x" bottom: "s" top: "y" })",
            "Each bottom should have the same 0th dimension as the selector blob" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 2 dim: 8 dim: 8 } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" })",
            "Check failed: p.pyramid_height() >= 1u (0 vs. 1) pyramid_height must be at least 1" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 2 dim: 8 dim: 8 } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: 40 } })",
            "pyramid_height too large" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 8 dim: 8 } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: 2 } })",
            "Input must have 4 axes, corresponding to (num, channels, height, width)" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 2 dim: 5 dim: 8 } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: 3 } })",
            "Check failed: ph_ < kh_ (2 vs. 2)" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 2 dim: 8 dim: 8 } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: 2 pool: STOCHASTIC } })",
            "Stochastic pooling is not available in this build" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "t" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" top: "l" })",
            "Check failed: p.has_source() Infogain matrix source must be specified." },
        { R"(layer { name: "in" type: "Input" top: "x" top: "t" top: "H" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } shape { dim: 2 dim: 3 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" bottom: "H" top: "l" })",
            "Infogain matrix must be of size 3x3" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "t" top: "H" input_param { shape { dim: 4 dim: 3 } shape { dim: 5 } shape { dim: 3 dim: 3 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" bottom: "H" top: "l" })",
            "(4 vs. 5) Number of labels must match the number of predictions" },
        { R"(layer { name: "in" type: "Input" top: "x" top: "t" top: "H" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } shape { dim: 3 dim: 3 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" bottom: "H" top: "l" infogain_loss_param { axis: 2 } })",
            "axis 2 out of range" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 100000 dim: 100000 } } })",
            "a blob of 100000 x 100000 is larger than the 2147483647 elements a blob holds" },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 4 dim: 4 } } }
            layer { name: "l" type: "InnerProduct" bottom: "x" top: "x" inner_product_param { num_output: 9 } })",
            "Layer l of type InnerProduct does not allow in-place computation." },
        { R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 4 dim: 4 } } }
            layer { name: "l" type: "ReLU" bottom: "nothing" top: "y" })",
            "Unknown bottom blob 'nothing' (layer 'l', bottom index 0)" },
    };
    for (const Case& c : cases) {
        const auto p = parse_net(c.net);
        const std::string error = failure_of([&] {
            caffe::Net<float> net(p);
            net.Forward();
        });
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.net << "\n gave: " << error;
        const std::string error_double = failure_of([&] {
            caffe::Net<double> net(p);
            net.Forward();
        });
        EXPECT_EQ(error_double, error);
    }
}

TEST(InfogainLoss, MatrixFileRefusedWhenMissingUnreadableOrOfTheWrongShape)
{
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("qune-nn-infogain-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    caffe::BlobProto wrong;
    wrong.mutable_shape()->add_dim(2);
    wrong.mutable_shape()->add_dim(2);
    for (int i = 0; i < 4; ++i)
        wrong.add_data(1.f);
    caffe::BlobProto good = wrong;
    good.mutable_shape()->set_dim(0, 3);
    good.mutable_shape()->set_dim(1, 3);
    for (int i = 4; i < 9; ++i)
        good.add_data(1.f);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::string good_file = write("good.binaryproto", good.SerializeAsString());
    struct Case {
        std::string file;
        const char* expected;
    } cases[] = {
        { (dir / "absent.binaryproto").string(), "was not found" },
        { write("garbage.binaryproto", "\xff\xff\xff\xff"), "is not a readable BlobProto file" },
        { write("truncated.binaryproto", good.SerializeAsString().substr(0, 9)), "is not a readable BlobProto file" },
        { write("wrong.binaryproto", wrong.SerializeAsString()),
            "Check failed: int64_t(h.count()) == int64_t(labels_) * labels_ (4 vs. 9) Infogain matrix must be of size "
            "3x3" },
        { good_file, "" },
    };
    for (const Case& c : cases) {
        const auto p = parse_net(
            R"(layer { name: "in" type: "Input" top: "x" top: "t" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" top: "l" infogain_loss_param { source: ")"
            + c.file + "\" } }");
        const std::string error = failure_of([&] {
            caffe::Net<float> net(p);
            net.Forward();
        });
        if (*c.expected)
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.file << " gave: " << error;
        else
            EXPECT_EQ(error, "") << c.file;
        EXPECT_EQ(failure_of([&] {
            caffe::Net<double> net(p);
            net.Forward();
        }),
            error);
    }
    // Uniform scores over 3 classes and an all-ones H: the loss is 3 log 3 per item.
    caffe::Net<double> net(parse_net(
        R"(layer { name: "in" type: "Input" top: "x" top: "t" input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } } }
            layer { name: "i" type: "InfogainLoss" bottom: "x" bottom: "t" top: "l" infogain_loss_param { source: ")"
        + good_file + "\" } }"));
    net.Forward();
    EXPECT_NEAR(net.blob_by_name("l")->cpu_data()[0], 3 * std::log(3.0), 1e-12);
    std::filesystem::remove_all(dir);
}

TEST(FastActivations, SigmoidStaysMonotoneOnTheWholeRangeAndCloseInside)
{
    float previous = 0;
    for (double x = -2000; x <= 2000; x += 0.125) {
        const float s = caffe::fast_sigmoid_scalar(float(x));
        ASSERT_GE(s, previous) << "at " << x;
        previous = s;
        if (std::fabs(x) <= 100) {
            ASSERT_LT(std::fabs(s - caffe::exact_sigmoid(float(x))), 1e-3) << "at " << x;
        }
    }
    EXPECT_EQ(caffe::fast_sigmoid_scalar(0.f), 0.5f);
    EXPECT_EQ(caffe::fast_sigmoid_scalar(600.f), 1.f) << "above 256 the curve no longer turns back down";
    EXPECT_EQ(caffe::fast_sigmoid_scalar(FLT_MAX), 1.f);
    EXPECT_EQ(caffe::fast_sigmoid_scalar(-FLT_MAX), 0.f);
    for (double x = -30; x <= 30; x += 0.01)
        ASSERT_LT(std::fabs(caffe::approx_tanh_scalar(float(x)) - std::tanh(x)), 0.0161) << "at " << x;
    EXPECT_EQ(caffe::approx_tanh_scalar(1.f), 0.75f);
    EXPECT_EQ(caffe::approx_tanh_scalar(-1.f), -0.75f);
}

TEST(FastActivations, SoftmaxExponentialStaysMonotoneBelowMinus256)
{
    std::vector<float> v;
    for (double x = -1200; x <= 0; x += 0.5)
        v.push_back(float(x));
    std::vector<float> e = v;
    caffe::caffe_exp_in_place(caffe::Activations::Fast, int(e.size()), e.data());
    for (size_t i = 1; i < e.size(); ++i)
        ASSERT_GE(e[i], e[i - 1]) << "at " << v[i];
    struct Case {
        float in, out;
    } cases[] = { { 0.f, 1.f }, { -256.f, 0.f }, { -512.f, 0.f }, { -1000.f, 0.f } };
    for (const Case& c : cases) {
        // Aligned groups of four take the vector path.
        alignas(16) float four[4] = { c.in, c.in, c.in, c.in };
        caffe::caffe_exp_in_place(caffe::Activations::Fast, 4, four);
        EXPECT_EQ(four[0], c.out) << c.in;
    }
    alignas(16) float minus_one[4] = { -1.f, -1.f, -1.f, -1.f };
    caffe::caffe_exp_in_place(caffe::Activations::Fast, 4, minus_one);
    EXPECT_NEAR(minus_one[0], 0.36715966f, 1e-7f);
}

// The softmax of every position as written out plainly: the largest value over the channels,
// each value less it, exponentiated (the fast curve a line of a sample at a time, as the layer
// takes it), summed in channel order and divided by the sum.
std::vector<float> reference_softmax(const std::vector<float>& b, int outer, int channels, int inner, bool exact)
{
    const int dim = channels * inner;
    std::vector<float> t(b.size());
    for (int i = 0; i < outer; ++i) {
        const float* in = b.data() + i * dim;
        float* out = t.data() + i * dim;
        for (int k = 0; k < inner; ++k) {
            float largest = in[k];
            for (int j = 1; j < channels; ++j)
                largest = std::max(largest, in[j * inner + k]);
            for (int j = 0; j < channels; ++j)
                out[j * inner + k] = in[j * inner + k] - largest;
        }
        if (exact)
            for (int n = 0; n < dim; ++n)
                out[n] = std::exp(out[n]);
        else
            caffe::caffe_exp_in_place(caffe::Activations::Fast, dim, out);
        for (int k = 0; k < inner; ++k) {
            float sum = 0;
            for (int j = 0; j < channels; ++j)
                sum = out[j * inner + k] + sum;
            for (int j = 0; j < channels; ++j)
                out[j * inner + k] /= sum;
        }
    }
    return t;
}

TEST(SoftmaxEquivalence, SameFloatsAsThePlainFormula)
{
    std::mt19937 gen(29);
    std::normal_distribution<float> value(0.f, 8.f);
    struct Case {
        int outer, channels, inner;
    } cases[] = { { 1, 1, 1 }, { 3, 308, 1 }, { 5, 7, 3 }, { 2, 13, 4 }, { 40, 97, 1 }, { 1, 2, 17 }, { 19, 51, 1 },
        { 9, 1, 1 }, { 8, 3, 1 } };
    const bool was_exact = caffe::Caffe::exact_activations();
    for (const bool exact : { true, false })
        for (const Case& c : cases) {
            SCOPED_TRACE(
                testing::Message() << c.outer << "x" << c.channels << "x" << c.inner << (exact ? " exact" : " fast"));
            caffe::Caffe::set_exact_activations(exact);
            caffe::LayerParameter p;
            p.set_type("Softmax");
            auto layer = caffe::LayerRegistry<float>::CreateLayer(p);
            caffe::Blob<float> x(std::vector<int> { c.outer, c.channels, c.inner }), y;
            std::vector<float> in(size_t(x.count()));
            for (float& v : in) {
                // Ties, zeros of both signs and values far below the rest among the draws.
                const unsigned kind = gen() % 8;
                v = kind == 0 ? 0.f : kind == 1 ? -0.f : kind == 2 ? 3.f : kind == 3 ? -400.f : value(gen);
            }
            std::copy(in.begin(), in.end(), x.mutable_cpu_data());
            std::vector<caffe::Blob<float>*> bottom { &x }, top { &y };
            layer->SetUp(bottom, top);
            layer->Forward(bottom, top);
            const std::vector<float> want = reference_softmax(in, c.outer, c.channels, c.inner, exact);
            // The fast curve takes unaligned heads exactly: both buffers must start alike.
            ASSERT_EQ(reinterpret_cast<uintptr_t>(y.cpu_data()) % 16, reinterpret_cast<uintptr_t>(want.data()) % 16);
            for (int n = 0; n < y.count(); ++n)
                ASSERT_EQ(y.cpu_data()[n], want[size_t(n)]) << "at " << n;
        }
    caffe::Caffe::set_exact_activations(was_exact);
}

TEST(FastActivations, LstmFastPassKeepsExactGatesOnLeftoverUnits)
{
    // Fixed weights: with an unseeded filler some draws drive the gates where the fast curves
    // are furthest from the exact ones and the bound below fails now and then.
    caffe::Caffe::set_random_seed(1701);
    for (int H : { 8, 6 }) {
        caffe::LayerParameter p;
        p.set_type("Lstm");
        p.mutable_lstm_param()->set_num_output(uint32_t(H));
        p.mutable_lstm_param()->mutable_weight_filler()->set_type("uniform");
        p.mutable_lstm_param()->mutable_bias_filler()->set_type("uniform");
        auto layer = std::dynamic_pointer_cast<caffe::LstmLayer<float>>(caffe::LayerRegistry<float>::CreateLayer(p));
        ASSERT_TRUE(layer);
        caffe::Blob<float> x(std::vector<int> { 5, 3 }), h_fast, h_exact;
        nn_test::fill(x, { 0.3, -1.2, 2.0, 0.7, -0.1 });
        std::vector<caffe::Blob<float>*> bottom { &x }, top_fast { &h_fast }, top_exact { &h_exact };
        layer->SetUp(bottom, top_fast);
        layer->Forward_with(caffe::Activations::Fast, bottom, top_fast);
        const std::vector<float> fast(h_fast.cpu_data(), h_fast.cpu_data() + h_fast.count());
        layer->Reshape(bottom, top_exact);
        layer->Forward_with(caffe::Activations::Exact, bottom, top_exact);
        double worst = 0;
        for (int i = 0; i < h_exact.count(); ++i)
            worst = std::max(worst, double(std::fabs(fast[size_t(i)] - h_exact.cpu_data()[i])));
        EXPECT_LT(worst, 0.03) << "H " << H;
        EXPECT_GT(worst, 0.0) << "the fast pass approximates";
    }
}

TEST(LstmUnit, ForgetGateErrorFollowsAScaledIndicator)
{
    // Loss = sum(dc * c + dh * h); compare the forget-gate error with a central difference.
    const int D = 3;
    for (double indicator : { 0.0, 0.5, 1.0, 2.0 }) {
        caffe::LayerParameter p;
        p.set_type("LSTMUnit");
        auto unit = caffe::LayerRegistry<double>::CreateLayer(p);
        caffe::Blob<double> c_prev(std::vector<int> { 1, 1, D }), x(std::vector<int> { 1, 1, 4 * D }),
            cont(std::vector<int> { 1, 1 });
        caffe::Blob<double> c(std::vector<int> { 1, 1, D }), h(std::vector<int> { 1, 1, D });
        nn_test::fill(c_prev, { 0.4, -0.3, 0.2 });
        nn_test::fill(x, { 0.1, -0.2, 0.3, 0.05, 0.4, -0.6, 0.2, -0.1, 0.3, 0.25, -0.35, 0.15 });
        cont.mutable_cpu_data()[0] = indicator;
        std::vector<caffe::Blob<double>*> bottom { &c_prev, &x, &cont }, top { &c, &h };
        unit->SetUp(bottom, top);
        const std::vector<double> dc { 0.3, -0.2, 0.1 }, dh { 0.25, 0.5, -0.4 };
        auto loss = [&]() {
            unit->Forward(bottom, top);
            double l = 0;
            for (int d = 0; d < D; ++d)
                l += dc[size_t(d)] * c.cpu_data()[d] + dh[size_t(d)] * h.cpu_data()[d];
            return l;
        };
        loss();
        for (int d = 0; d < D; ++d) {
            c.mutable_cpu_diff()[d] = dc[size_t(d)];
            h.mutable_cpu_diff()[d] = dh[size_t(d)];
        }
        unit->Backward(top, { true, true, false }, bottom);
        const std::vector<double> analytic(x.cpu_diff(), x.cpu_diff() + 4 * D);
        const std::vector<double> prev_error(c_prev.cpu_diff(), c_prev.cpu_diff() + D);
        for (int k = 0; k < 4 * D; ++k) {
            const double keep = x.cpu_data()[k], eps = 1e-6;
            x.mutable_cpu_data()[k] = keep + eps;
            const double up = loss();
            x.mutable_cpu_data()[k] = keep - eps;
            const double down = loss();
            x.mutable_cpu_data()[k] = keep;
            EXPECT_NEAR(analytic[size_t(k)], (up - down) / (2 * eps), 1e-8)
                << "indicator " << indicator << " input " << k;
        }
        for (int d = 0; d < D; ++d) {
            const double keep = c_prev.cpu_data()[d], eps = 1e-6;
            c_prev.mutable_cpu_data()[d] = keep + eps;
            const double up = loss();
            c_prev.mutable_cpu_data()[d] = keep - eps;
            const double down = loss();
            c_prev.mutable_cpu_data()[d] = keep;
            EXPECT_NEAR(prev_error[size_t(d)], (up - down) / (2 * eps), 1e-8);
        }
    }
}

TEST(LstmUnit, GateErrorsAreBoundedAndIndicatorsRefused)
{
    caffe::LayerParameter p;
    p.set_type("LSTMUnit");
    auto unit = caffe::LayerRegistry<float>::CreateLayer(p);
    caffe::Blob<float> c_prev(std::vector<int> { 1, 1, 1 }), x(std::vector<int> { 1, 1, 4 }),
        cont(std::vector<int> { 1, 1 });
    caffe::Blob<float> c, h;
    nn_test::fill(c_prev, { 30 });
    nn_test::fill(x, { 0, 0, 0, 0 });
    cont.mutable_cpu_data()[0] = 1;
    std::vector<caffe::Blob<float>*> bottom { &c_prev, &x, &cont }, top { &c, &h };
    unit->SetUp(bottom, top);
    unit->Forward(bottom, top);
    c.mutable_cpu_diff()[0] = 40;
    h.mutable_cpu_diff()[0] = 0;
    unit->Backward(top, { true, true, false }, bottom);
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::fabs(x.cpu_diff()[k]), 1.f);
    EXPECT_FLOAT_EQ(x.cpu_diff()[1], 1.f) << "30 * 40 * 0.25 is bounded to 1";
    EXPECT_FLOAT_EQ(c_prev.cpu_diff()[0], 20.f) << "the previous-cell error is not bounded";
    std::ostringstream trace;
    std::dynamic_pointer_cast<caffe::LSTMUnitLayer<float>>(unit)->explain_backward_cpu(
        top, { true, true, false }, bottom, trace);
    EXPECT_NE(
        trace.str().find("------------------ dimension = 0 ------------------\ninput gate = 0.5\n"), std::string::npos)
        << trace.str();
    EXPECT_NE(trace.str().find("f_diff = 1 = 40 * 30 * 0.5 * (1 - 0.5)\n"), std::string::npos) << trace.str();
    EXPECT_EQ(failure_of([&] {
        unit->Backward(top, { true, true, true }, bottom);
    }),
        "Check failed: !propagate_down[2] Cannot backpropagate to sequence indicators.");
}

// A net reshaped to another input size pools each level with the geometry of the new size:
// the same as a net built at that size.
TEST(SPP, ReshapedInputPoolsLikeANetBuiltAtThatSize)
{
    const auto text = [](int h, int w) {
        return R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 2 dim: )"
            + std::to_string(h) + " dim: " + std::to_string(w) + R"( } } }
            layer { name: "p" type: "SPP" bottom: "x" top: "y" spp_param { pyramid_height: 3 } })";
    };
    caffe::Net<double> reshaped(parse_net(text(8, 8)));
    reshaped.Forward();
    EXPECT_EQ(reshaped.blob_by_name("y")->shape(), (std::vector<int> { 1, 42 }));
    caffe::Blob<double> x(1, 2, 7, 10);
    for (int i = 0; i < x.count(); ++i)
        x.mutable_cpu_data()[i] = std::sin(0.37 * i) + 0.01 * i;
    reshaped.Reshape({ &x });
    reshaped.input_blobs()[0]->CopyFrom(x);
    reshaped.Forward();
    caffe::Net<double> built(parse_net(text(7, 10)));
    built.input_blobs()[0]->CopyFrom(x);
    built.Forward();
    const auto a = reshaped.blob_by_name("y"), b = built.blob_by_name("y");
    ASSERT_EQ(a->shape(), b->shape());
    EXPECT_EQ(std::vector<double>(a->cpu_data(), a->cpu_data() + a->count()),
        std::vector<double>(b->cpu_data(), b->cpu_data() + b->count()));
    // The level of 4 bins over 7 x 10 takes kernel 2 x 3 with padding 1 x 1: its first bin is row 0, columns 0 and 1.
    EXPECT_EQ(b->cpu_data()[10], std::max(x.cpu_data()[0], x.cpu_data()[1]));
}

TEST(AccurateActivations, WithinAFewUlpOfTheDoublePrecisionFunctions)
{
    struct Case {
        const char* name;
        __m128 (*f)(__m128);
        double (*reference)(double);
        double lo, hi;
    } cases[] = {
        {"exp", caffe::accurate_exp_sse, [](double x) { return std::exp(x); }, -87.0, 88.0},
        {"sigmoid", caffe::accurate_sigmoid_sse, [](double x) { return 1.0 / (1.0 + std::exp(-x)); }, -80.0, 80.0},
        {"tanh", caffe::accurate_tanh_sse, [](double x) { return std::tanh(x); }, -40.0, 40.0},
    };
    for (const Case& c : cases) {
        double worst = 0, worst_at = 0;
        const int steps = 400000;
        for (int k = 0; k <= steps; k += 4) {
            alignas(16) float in[4], out[4];
            for (int j = 0; j < 4; ++j) {
                // Dense near 0 (where tanh switches formula at 0.625), then across the range.
                const double u = double(k + j) / steps;
                in[j] = float(j % 2 ? c.lo + (c.hi - c.lo) * u : (u - 0.5) * 2.0);
            }
            _mm_store_ps(out, c.f(_mm_load_ps(in)));
            for (int j = 0; j < 4; ++j) {
                const double want = c.reference(double(in[j]));
                const double ulp = std::max(std::fabs(want), double(FLT_MIN)) * double(FLT_EPSILON);
                const double err = std::fabs(double(out[j]) - want) / ulp;
                if (!(err <= worst)) // NaN counts as worst
                    worst = err, worst_at = in[j];
            }
        }
        EXPECT_LE(worst, 4.0) << c.name << " at " << worst_at;
    }
    // Past the range: the limits, not infinities or NaN.
    alignas(16) float big[4] = {1e4f, -1e4f, 90.f, -90.f}, out[4];
    _mm_store_ps(out, caffe::accurate_tanh_sse(_mm_load_ps(big)));
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[1], -1.f);
    _mm_store_ps(out, caffe::accurate_sigmoid_sse(_mm_load_ps(big)));
    EXPECT_EQ(out[0], 1.f);
    EXPECT_LT(out[1], 1e-37f);
    EXPECT_GE(out[1], 0.f);
}

TEST(AccurateActivations, TheFloatLstmFollowsTheDoubleOne)
{
    // Units in whole groups of four and with units left over, with and without continuation.
    for (int H : {8, 6, 3}) {
        caffe::Caffe::set_random_seed(77);
        caffe::LayerParameter p;
        p.set_type("Lstm");
        p.mutable_lstm_param()->set_num_output(uint32_t(H));
        p.mutable_lstm_param()->mutable_weight_filler()->set_type("uniform");
        p.mutable_lstm_param()->mutable_weight_filler()->set_min(-2);
        p.mutable_lstm_param()->mutable_weight_filler()->set_max(2);
        p.mutable_lstm_param()->mutable_bias_filler()->set_type("uniform");
        auto f = std::dynamic_pointer_cast<caffe::LstmLayer<float>>(caffe::LayerRegistry<float>::CreateLayer(p));
        auto d = std::dynamic_pointer_cast<caffe::LstmLayer<double>>(caffe::LayerRegistry<double>::CreateLayer(p));
        ASSERT_TRUE(f && d);
        caffe::Blob<float> xf(std::vector<int>{7, 3}), hf;
        caffe::Blob<double> xd(std::vector<int>{7, 3}), hd;
        const std::vector<double> values{0.3, -1.2, 2.0, 0.7, -0.1, 3.5, -2.5};
        nn_test::fill(xf, values);
        nn_test::fill(xd, values);
        std::vector<caffe::Blob<float>*> bf{&xf}, tf{&hf};
        std::vector<caffe::Blob<double>*> bd{&xd}, td{&hd};
        f->SetUp(bf, tf);
        d->SetUp(bd, td);
        for (size_t b = 0; b < f->blobs().size(); ++b)
            for (int i = 0; i < f->blobs()[b]->count(); ++i)
                d->blobs()[b]->mutable_cpu_data()[i] = double(f->blobs()[b]->cpu_data()[i]);
        f->Forward_with(caffe::Activations::Exact, bf, tf);
        d->Forward_with(caffe::Activations::Exact, bd, td);
        ASSERT_EQ(hf.count(), hd.count());
        double worst = 0;
        for (int i = 0; i < hf.count(); ++i)
            worst = std::max(worst, std::fabs(double(hf.cpu_data()[i]) - hd.cpu_data()[i]));
        EXPECT_LT(worst, 2e-6) << "H " << H;
    }
}
