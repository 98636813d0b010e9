#include "io.h"
#include "layer_factory.h"
#include "lstm_layer.h"
#include "test_util.h"

#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <sstream>

using nn_test::failure_of;
using nn_test::parse_net;

namespace
{

// The line recognizer's shape of network: a (1, 1, features, columns) line, columns become
// time steps of a two-direction Lstm stack, then per-step class scores.
const char* kLineNet = R"(
name: "line"
layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 1 dim: 8 dim: 30 } } }
layer { name: "tr" type: "Transpose" bottom: "x" top: "xt" transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 } }
layer { name: "fw" type: "Lstm" bottom: "xt" top: "hf" lstm_param { num_output: 5
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } bias_filler { type: "uniform" min: -0.1 max: 0.1 } } }
layer { name: "bw" type: "Lstm" bottom: "xt" top: "hb" lstm_param { num_output: 5 direction: -1
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } } }
layer { name: "cat" type: "Concat" bottom: "hf" bottom: "hb" top: "h" concat_param { axis: 1 } }
layer { name: "ip" type: "InnerProduct" bottom: "h" top: "s" inner_product_param { num_output: 7
        weight_filler { type: "xavier" } } }
layer { name: "sm" type: "Softmax" bottom: "s" top: "p" }
)";

template <typename Dtype> void random_input(caffe::Blob<Dtype>& blob, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist;
    for (int i = 0; i < blob.count(); ++i)
        blob.mutable_cpu_data()[i] = Dtype(dist(gen));
}

template <typename Dtype> std::vector<Dtype> run_line(caffe::Net<Dtype>& net, int width, unsigned seed)
{
    return nn_test::read_on_random_input(net, { 1, 1, 8, width }, seed);
}

} // namespace

TEST(Net, ParametersSharedByNameHaveOneDataAndOneGradient)
{
    caffe::Net<double> net(parse_net(R"(
        force_backward: true
        layer { name: "in" type: "Input" top: "a" top: "b" top: "g" input_param { shape { dim: 2 dim: 3 } shape { dim: 2 dim: 3 } shape { dim: 4 dim: 2 } } }
        layer { name: "ip1" type: "InnerProduct" bottom: "a" top: "ya" param { name: "w" } param { name: "bias" }
                inner_product_param { num_output: 2 weight_filler { type: "gaussian" } } }
        layer { name: "ip2" type: "InnerProduct" bottom: "b" top: "yb" param { name: "w" } param { name: "bias" }
                inner_product_param { num_output: 2 } }
        layer { name: "cat" type: "Concat" bottom: "ya" bottom: "yb" top: "y" concat_param { axis: 0 } }
        layer { name: "loss" type: "SumOfProductLoss" bottom: "y" bottom: "g" top: "l" })"));
    auto& w1 = net.layer_by_name("ip1")->blobs()[0];
    auto& w2 = net.layer_by_name("ip2")->blobs()[0];
    EXPECT_EQ(w1->cpu_data(), w2->cpu_data());
    EXPECT_EQ(net.learnable_params().size(), 2u);
    nn_test::fill(*net.blob_by_name("a"), { 1, 2, 3, 4, 5, 6 });
    nn_test::fill(*net.blob_by_name("b"), { -1, 0.5, 2 });
    nn_test::fill(*net.blob_by_name("g"), { 1, -2, 0.5, 3, 1, 1, 2, -1 });
    net.Forward();
    net.ClearParamDiffs();
    net.Backward();
    // dW = g_a^T a + g_b^T b, both into the one gradient.
    const double* a = net.blob_by_name("a")->cpu_data();
    const double* b = net.blob_by_name("b")->cpu_data();
    const double* g = net.blob_by_name("g")->cpu_data();
    for (int o = 0; o < 2; ++o)
        for (int k = 0; k < 3; ++k) {
            double expect = 0;
            for (int n = 0; n < 2; ++n)
                expect += g[n * 2 + o] * a[n * 3 + k] + g[(n + 2) * 2 + o] * b[n * 3 + k];
            EXPECT_NEAR(w1->cpu_diff()[o * 3 + k], expect, 1e-12);
        }
}

TEST(Net, UnrolledLstmMatchesTheLstmLayerInBothDirections)
{
    for (int direction : { 1, -1 }) {
        const int T = 6, N = 2, F = 3, H = 4;
        const std::string dir = std::to_string(direction);
        const std::string lstm = R"(force_backward: true
            layer { name: "in" type: "Input" top: "x" top: "g" input_param { shape { dim: 12 dim: 3 } shape { dim: 12 dim: 4 } } }
            layer { name: "l" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 4 batch_size: 2 direction: )"
            + dir + R"( weight_filler { type: "uniform" min: -0.7 max: 0.7 }
                    bias_filler { type: "uniform" min: -0.3 max: 0.3 } } }
            layer { name: "loss" type: "SumOfProductLoss" bottom: "h" bottom: "g" top: "l" })";
        const std::string inline_lstm = R"(force_backward: true
            layer { name: "in" type: "Input" top: "x" top: "cont" top: "g"
                    input_param { shape { dim: 6 dim: 2 dim: 3 } shape { dim: 6 dim: 2 } shape { dim: 6 dim: 2 dim: 4 } } }
            layer { name: "l" type: "InlineLSTM" bottom: "x" bottom: "cont" top: "h" recurrent_param { num_output: 4 direction: )"
            + dir + R"( } }
            layer { name: "loss" type: "SumOfProductLoss" bottom: "h" bottom: "g" top: "l" })";
        caffe::Net<double> a(parse_net(lstm));
        caffe::Net<double> b(parse_net(inline_lstm));
        auto& pa = a.layer_by_name("l")->blobs();
        auto& pb = b.layer_by_name("l")->blobs();
        ASSERT_EQ(pb.size(), 3u);
        // W_xc, b_c, W_hc against weight_i, bias, weight_h.
        const int order[3] = { 0, 2, 1 };
        for (int k = 0; k < 3; ++k)
            caffe::caffe_copy(
                pa[size_t(order[k])]->count(), pa[size_t(order[k])]->cpu_data(), pb[size_t(k)]->mutable_cpu_data());
        random_input(*a.blob_by_name("x"), 11);
        random_input(*a.blob_by_name("g"), 12);
        // Small errors keep the unit layer's bound on gate errors out of play.
        caffe::caffe_scal(a.blob_by_name("g")->count(), 0.05, a.blob_by_name("g")->mutable_cpu_data());
        caffe::caffe_copy(T * N * F, a.blob_by_name("x")->cpu_data(), b.blob_by_name("x")->mutable_cpu_data());
        caffe::caffe_copy(T * N * H, a.blob_by_name("g")->cpu_data(), b.blob_by_name("g")->mutable_cpu_data());
        double* cont = b.blob_by_name("cont")->mutable_cpu_data();
        for (int i = 0; i < T * N; ++i)
            cont[i] = 1;
        for (int n = 0; n < N; ++n)
            cont[(direction == 1 ? 0 : T - 1) * N + n] = 0;
        a.Forward();
        b.Forward();
        const auto ha = a.blob_by_name("h");
        const auto hb = b.blob_by_name("h");
        ASSERT_EQ(ha->count(), T * N * H);
        ASSERT_EQ(hb->shape(), (std::vector<int> { T, N, H }));
        for (int i = 0; i < ha->count(); ++i)
            EXPECT_NEAR(ha->cpu_data()[i], hb->cpu_data()[i], 1e-12) << "direction " << direction << " at " << i;
        a.ClearParamDiffs();
        b.ClearParamDiffs();
        a.Backward();
        b.Backward();
        const auto xa = a.blob_by_name("x"), xb = b.blob_by_name("x");
        for (int i = 0; i < xa->count(); ++i)
            EXPECT_NEAR(xa->cpu_diff()[i], xb->cpu_diff()[i], 1e-12) << "dx, direction " << direction;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < pb[size_t(k)]->count(); ++i)
                EXPECT_NEAR(pa[size_t(order[k])]->cpu_diff()[i], pb[size_t(k)]->cpu_diff()[i], 1e-12)
                    << "param " << k << ", direction " << direction;
    }
}

TEST(Net, ResetClearsTheUnrolledLayersRecurrentOutputs)
{
    caffe::Net<double> net(parse_net(R"(
        layer { name: "in" type: "Input" top: "x" top: "cont" input_param { shape { dim: 3 dim: 1 dim: 2 } shape { dim: 3 dim: 1 } } }
        layer { name: "l" type: "InlineLSTM" bottom: "x" bottom: "cont" top: "h" recurrent_param { num_output: 2
                weight_filler { type: "uniform" min: -1 max: 1 } } })"));
    nn_test::fill(*net.blob_by_name("x"), { 0.5, -1, 2, 0.25, 1, -0.5 });
    nn_test::fill(*net.blob_by_name("cont"), { 1, 1, 1 });
    net.Forward();
    const std::vector<double> first(net.blob_by_name("h")->cpu_data(), net.blob_by_name("h")->cpu_data() + 6);
    net.Forward();
    const std::vector<double> carried(net.blob_by_name("h")->cpu_data(), net.blob_by_name("h")->cpu_data() + 6);
    EXPECT_NE(first, carried) << "the second pass starts from the first pass's final state";
    const std::vector<double> x(net.blob_by_name("x")->cpu_data(), net.blob_by_name("x")->cpu_data() + 6);
    net.Reset();
    EXPECT_EQ(std::vector<double>(net.blob_by_name("x")->cpu_data(), net.blob_by_name("x")->cpu_data() + 6), x);
    net.Forward();
    EXPECT_EQ(std::vector<double>(net.blob_by_name("h")->cpu_data(), net.blob_by_name("h")->cpu_data() + 6), first);
}

TEST(Net, ALossReadByAnotherLayerKeepsItsWeightOnce)
{
    for (const char* weight : { "", " loss_weight: 1", " loss_weight: 0.5" }) {
        caffe::Net<double> net(parse_net(std::string(R"(
            force_backward: true
            layer { name: "in" type: "Input" top: "a" top: "b" input_param { shape { dim: 1 dim: 3 } shape { dim: 1 dim: 3 } } }
            layer { name: "loss" type: "SumOfProductLoss" bottom: "a" bottom: "b" top: "l")")
            + weight + R"( }
            layer { name: "keep" type: "Power" bottom: "l" top: "l2" })"));
        nn_test::fill(*net.blob_by_name("a"), { 1, 2, 3 });
        nn_test::fill(*net.blob_by_name("b"), { 4, 5, 6 });
        const double w = std::string(weight).find("0.5") != std::string::npos ? 0.5 : 1.0;
        double loss = 0;
        net.Forward(&loss);
        EXPECT_DOUBLE_EQ(loss, 32 * w) << weight;
        net.Backward();
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(net.blob_by_name("a")->cpu_diff()[i], (4 + i) * w) << weight;
    }
}

namespace
{

// kLineNet with sizes every product of which runs on packed weights (gates and scores in
// fours, steps enough for the kernel).
const char* kPackedLineNet = R"(
name: "line"
layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 1 dim: 8 dim: 30 } } }
layer { name: "tr" type: "Transpose" bottom: "x" top: "xt" transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 } }
layer { name: "fw" type: "Lstm" bottom: "xt" top: "hf" lstm_param { num_output: 8
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } bias_filler { type: "uniform" min: -0.1 max: 0.1 } } }
layer { name: "bw" type: "Lstm" bottom: "xt" top: "hb" lstm_param { num_output: 8 direction: -1
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } } }
layer { name: "cat" type: "Concat" bottom: "hf" bottom: "hb" top: "h" concat_param { axis: 1 } }
layer { name: "ip" type: "InnerProduct" bottom: "h" top: "s" inner_product_param { num_output: 16
        weight_filler { type: "xavier" } bias_filler { type: "uniform" min: -0.1 max: 0.1 } } }
layer { name: "sm" type: "Softmax" bottom: "s" top: "p" }
)";

// A network of kPackedLineNet holding the weights of `source`.
std::unique_ptr<caffe::Net<float>> copy_of(const caffe::Net<float>& source)
{
    caffe::NetParameter weights;
    source.ToProto(&weights);
    auto copy = std::make_unique<caffe::Net<float>>(parse_net(kPackedLineNet));
    copy->CopyTrainedLayersFrom(weights);
    return copy;
}

// Lines of several widths, each read twice, so that a second read goes through the copies the
// first one packed.
std::vector<std::vector<float>> read_lines(caffe::Net<float>& net)
{
    std::vector<std::vector<float>> readings;
    for (int width : { 30, 41, 30, 17, 64 })
        for (int repeat = 0; repeat < 2; ++repeat)
            readings.push_back(run_line(net, width, unsigned(width)));
    return readings;
}

// The weights a test changes: the input and recurrent weights of an Lstm, the scores' weights.
struct WeightCase {
    const char* layer;
    int blob;
};
constexpr WeightCase kWeightCases[] = { { "fw", 0 }, { "fw", 1 }, { "bw", 1 }, { "ip", 0 } };

} // namespace

TEST(Net, FixedWeightsReadBitIdenticallyToChangeableOnes)
{
    caffe::Net<float> changeable(parse_net(kPackedLineNet));
    auto fixed = copy_of(changeable);
    EXPECT_FALSE(fixed->weights_fixed());
    fixed->FixWeights();
    EXPECT_TRUE(fixed->weights_fixed());
    EXPECT_FALSE(changeable.weights_fixed());
    EXPECT_EQ(read_lines(*fixed), read_lines(changeable));

    // Fixed after reading: the copies packed meanwhile stay right.
    auto late = copy_of(changeable);
    const auto before = read_lines(*late);
    late->FixWeights();
    EXPECT_EQ(read_lines(*late), before);
    EXPECT_EQ(before, read_lines(changeable));
}

TEST(Net, ChangeableWeightsChangedBetweenReadsAreRead)
{
    for (const WeightCase& c : kWeightCases) {
        caffe::Net<float> net(parse_net(kPackedLineNet));
        const auto before = read_lines(net);
        float* w = net.layer_by_name(c.layer)->blobs()[size_t(c.blob)]->mutable_cpu_data();
        w[3] = w[3] * 2.0f + 0.25f;
        const auto after = read_lines(net);
        EXPECT_NE(after, before) << c.layer << " blob " << c.blob;
        EXPECT_EQ(after, read_lines(*copy_of(net))) << c.layer << " blob " << c.blob;
    }
}

TEST(Net, FixedWeightsRefuseEveryChange)
{
    caffe::Net<float> owner(parse_net(kPackedLineNet));
    owner.FixWeights();
    caffe::Net<float> sharer(parse_net(kPackedLineNet));
    sharer.ShareTrainedLayersWith(&owner);
    EXPECT_TRUE(sharer.weights_fixed());
    const auto expected = read_lines(owner);
    caffe::NetParameter weights;
    owner.ToProto(&weights);
    caffe::Net<float> other(parse_net(kPackedLineNet));

    struct Case {
        const char* what;
        std::function<void(caffe::Net<float>&, caffe::Blob<float>&)> change;
    } cases[] = {
        { "write", [](caffe::Net<float>&, caffe::Blob<float>& b) { b.mutable_cpu_data()[0] = 1.0f; } },
        { "slice", [](caffe::Net<float>&, caffe::Blob<float>& b) { *b.data_slice_at(0) = 1.0f; } },
        { "reset", [](caffe::Net<float>&, caffe::Blob<float>& b) { b.reset_data_to(0.5f); } },
        { "update", [](caffe::Net<float>&, caffe::Blob<float>& b) { b.Update(); } },
        { "reshape", [](caffe::Net<float>&, caffe::Blob<float>& b) { b.Reshape(std::vector<int> { b.count() + 4 }); } },
        { "share onto", [&other](caffe::Net<float>& n, caffe::Blob<float>&) { n.ShareTrainedLayersWith(&other); } },
        { "copy in", [&weights](caffe::Net<float>& n, caffe::Blob<float>&) { n.CopyTrainedLayersFrom(weights); } },
    };
    for (caffe::Net<float>* net : { &owner, &sharer })
        for (const Case& c : cases)
            for (const WeightCase& w : kWeightCases) {
                caffe::Blob<float>& blob = *net->layer_by_name(w.layer)->blobs()[size_t(w.blob)];
                const std::string error = failure_of([&] { c.change(*net, blob); });
                EXPECT_NE(error.find("fixed weights cannot be"), std::string::npos)
                    << c.what << " " << w.layer << " blob " << w.blob << ": " << error;
            }
    EXPECT_EQ(read_lines(owner), expected);
    EXPECT_EQ(read_lines(sharer), expected);
    // The gradient is no weight.
    EXPECT_EQ(failure_of([&] { owner.ClearParamDiffs(); }), "");
}

TEST(Net, NetworksSharingFixedWeightsRunOnSeveralThreads)
{
    caffe::Net<float> owner(parse_net(kPackedLineNet));
    auto reference = copy_of(owner);
    owner.FixWeights();
    const auto expected = read_lines(*reference);
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<caffe::Net<float>>> readers;
    for (int i = 0; i < kThreads; ++i) {
        readers.push_back(std::make_unique<caffe::Net<float>>(parse_net(kPackedLineNet)));
        readers.back()->ShareTrainedLayersWith(&owner);
    }
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < kThreads; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            bool same = true;
            for (int repeat = 0; repeat < 10; ++repeat)
                same = same && read_lines(*readers[size_t(i)]) == expected;
            return same;
        }));
    // Networks made and fixed again while the others read, as a recognizer's copy makes its pool.
    for (int i = 0; i < kThreads; ++i) {
        caffe::Net<float> late(parse_net(kPackedLineNet));
        late.ShareTrainedLayersWith(&owner);
        late.FixWeights();
        EXPECT_EQ(read_lines(late), expected);
    }
    for (auto& r : runs) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        EXPECT_TRUE(r.get());
    }
}

namespace
{

// The lines of several widths, narrower and wider than those before, that a network reads in turn.
// The gate inputs go by chunks of 64 steps: widths of one chunk, several, one row past them.
constexpr int kForwardOnlyWidths[] = { 30, 2, 64, 18, 129, 64, 65, 1, 200, 82, 193 };

// `batch` columns a step.
template <typename Dtype> std::vector<std::vector<Dtype>> read_widths(caffe::Net<Dtype>& net, int batch)
{
    std::vector<std::vector<Dtype>> readings;
    for (int width : kForwardOnlyWidths)
        readings.push_back(run_line(net, batch * width, unsigned(width) + 5));
    return readings;
}

template <typename Dtype>
void expect_forward_only_reads_as_full(const std::string& description, const char* what, int batch = 1)
{
    caffe::Net<Dtype> full(parse_net(description));
    caffe::Net<Dtype> reading(parse_net(description), full);
    reading.SetForwardOnly();
    EXPECT_EQ(read_widths(reading, batch), read_widths(full, batch)) << what;
    // Every Lstm refuses to go back, or to trace a backward pass, rather than read what it never kept.
    int lstms = 0;
    for (size_t i = 0; i < reading.layers().size(); ++i) {
        auto* lstm = dynamic_cast<caffe::LstmLayer<Dtype>*>(reading.layers()[i].get());
        if (!lstm)
            continue;
        ++lstms;
        const std::vector<bool> down(reading.bottom_vecs()[i].size(), true);
        EXPECT_NE(failure_of([&] { lstm->Backward(reading.top_vecs()[i], down, reading.bottom_vecs()[i]); })
                      .find("only reads forward"),
            std::string::npos)
            << what;
        // A flag turned back without reshaping leaves the buffers shaped for reading alone.
        lstm->set_forward_only(false);
        EXPECT_NE(failure_of([&] { lstm->Backward(reading.top_vecs()[i], down, reading.bottom_vecs()[i]); })
                      .find("reshape it first"),
            std::string::npos)
            << what;
        lstm->set_forward_only(true);
        std::ostringstream trace;
        EXPECT_NE(failure_of([&] { lstm->Explain_backward_cpu(reading.top_vecs()[i], down, reading.bottom_vecs()[i], trace); })
                      .find("only reads forward"),
            std::string::npos)
            << what;
    }
    EXPECT_EQ(lstms, 2) << what;
}

} // namespace

// A network that only reads keeps one step of gates and two of cells in each Lstm: it reads bit
// for bit as one that keeps them all, for lines narrower and wider than the one before, in both
// directions, in the fast and the exact pass, for a batch of two sequences, in both precisions.
TEST(Net, ForwardOnlyNetworksReadAsThoseKeepingEveryStep)
{
    std::string batched(kPackedLineNet);
    for (const char* layer : { "name: \"fw\"", "name: \"bw\"" }) {
        const size_t at = batched.find("num_output: 8", batched.find(layer));
        batched.replace(at, 13, "num_output: 8 batch_size: 2");
    }
    const bool was_exact = caffe::Caffe::exact_activations();
    for (bool exact : { false, true }) {
        caffe::Caffe::set_exact_activations(exact);
        const std::string mode = exact ? " exact" : " fast";
        expect_forward_only_reads_as_full<float>(kLineNet, ("units left over" + mode).c_str());
        expect_forward_only_reads_as_full<float>(kPackedLineNet, ("whole groups of units" + mode).c_str());
        expect_forward_only_reads_as_full<float>(batched, ("two sequences" + mode).c_str(), 2);
    }
    caffe::Caffe::set_exact_activations(was_exact);
    expect_forward_only_reads_as_full<double>(kLineNet, "doubles");
    expect_forward_only_reads_as_full<double>(batched, "doubles, two sequences", 2);
}

// The forward trace of a network that only reads runs the pass keeping every step, with the
// full network's outputs, and the network reads as before after it.
TEST(Net, ForwardOnlyLstmTracesEveryStep)
{
    caffe::Net<float> full(parse_net(kPackedLineNet));
    caffe::Net<float> reading(parse_net(kPackedLineNet), full);
    reading.SetForwardOnly();
    const auto before = run_line(reading, 64, 9);
    run_line(full, 64, 9);
    auto traced = [](caffe::Net<float>& net) {
        for (size_t i = 0; i < net.layers().size(); ++i)
            if (net.layer_names()[i] == "fw") {
                auto* lstm = dynamic_cast<caffe::LstmLayer<float>*>(net.layers()[i].get());
                std::ostringstream trace;
                lstm->Explain_forward_cpu(net.bottom_vecs()[i], net.top_vecs()[i], trace);
                return trace.str();
            }
        return std::string();
    };
    EXPECT_NE(traced(reading).find("c_t[d]"), std::string::npos);
    traced(full);
    const auto top_of = [](caffe::Net<float>& net) {
        const auto h = net.blob_by_name("hf");
        return std::vector<float>(h->cpu_data(), h->cpu_data() + h->count());
    };
    EXPECT_EQ(top_of(reading), top_of(full));
    EXPECT_EQ(run_line(reading, 30, 4), run_line(full, 30, 4));
    EXPECT_EQ(run_line(reading, 64, 9), before);
}
