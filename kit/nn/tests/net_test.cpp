// Networks of the framework's own layers: reshaped to each line, sharing or copying trained
// weights, refusing weights that do not fit.
#include "io.h"
#include "layer_factory.h"
#include "test_util.h"

#include <chrono>
#include <future>
#include <memory>
#include <random>

using nn_test::failure_of;
using nn_test::parse_net;

namespace
{

// A line network of the framework's layers: a (columns, features) line, two branches of
// per-column units, then per-column class scores.
const char* kLineNet = R"(
name: "line"
layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 30 dim: 8 } } }
layer { name: "fw" type: "InnerProduct" bottom: "x" top: "hf" inner_product_param { num_output: 5
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } bias_filler { type: "uniform" min: -0.1 max: 0.1 } } }
layer { name: "bw" type: "InnerProduct" bottom: "x" top: "hb0" inner_product_param { num_output: 5
        weight_filler { type: "uniform" min: -0.5 max: 0.5 } } }
layer { name: "act" type: "TanH" bottom: "hb0" top: "hb" }
layer { name: "cat" type: "Concat" bottom: "hf" bottom: "hb" top: "h" concat_param { axis: 1 } }
layer { name: "ip" type: "InnerProduct" bottom: "h" top: "s" inner_product_param { num_output: 7
        weight_filler { type: "xavier" } } }
layer { name: "sm" type: "Softmax" bottom: "s" top: "p" }
)";

caffe::LayerParameter& layer_named(caffe::NetParameter& w, const std::string& name)
{
    for (auto& l : *w.mutable_layer())
        if (l.name() == name)
            return l;
    throw std::runtime_error("no layer " + name);
}

template <typename Dtype> std::vector<Dtype> run_line(caffe::Net<Dtype>& net, int width, unsigned seed)
{
    return nn_test::read_on_random_input(net, { width, 8 }, seed);
}

} // namespace

TEST(Net, ReshapesToEachLine)
{
    caffe::Net<float> net(parse_net(kLineNet));
    for (int width : { 200, 57, 1, 300 }) {
        caffe::Blob<float> line(std::vector<int> { width, 8 });
        net.Reshape({ &line });
        EXPECT_EQ(net.blob_by_name("h")->shape(), (std::vector<int> { width, 10 }));
        EXPECT_EQ(net.blob_by_name("p")->shape(), (std::vector<int> { width, 7 }));
    }
    caffe::Blob<float> a, b;
    EXPECT_NE(failure_of([&] { net.Reshape({ &a, &b }); }).find("more inputs than the network has"), std::string::npos);
}

TEST(Net, NetworksSharingTrainedWeightsRunOnSeveralThreads)
{
    caffe::Net<float> owner(parse_net(kLineNet));
    std::vector<float> expected[4];
    for (int i = 0; i < 4; ++i)
        expected[i] = run_line(owner, 40 + 7 * i, unsigned(i));
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(std::launch::async, [&owner, &expected, i] {
            caffe::Net<float> mine(parse_net(kLineNet));
            mine.ShareTrainedLayersWith(&owner);
            bool same = true;
            for (int repeat = 0; repeat < 20; ++repeat)
                same = same && run_line(mine, 40 + 7 * i, unsigned(i)) == expected[i];
            return same;
        }));
    for (auto& r : runs) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        EXPECT_TRUE(r.get());
    }
    caffe::Net<float> other(
        parse_net(std::string(kLineNet).replace(std::string(kLineNet).find("num_output: 7"), 13, "num_output: 9")));
    EXPECT_NE(
        failure_of([&] { other.ShareTrainedLayersWith(&owner); }).find("Cannot share param 0 weights from layer 'ip'"),
        std::string::npos);
}

// A network made to share another's weights reads as that one does, through the same weights and
// none of its own (its fillers draw no random numbers: the draws after it are those of no build);
// one with a layer of weights the other lacks, or of another shape, is refused.
TEST(Net, NetworkMadeOnAnothersWeightsReadsAsItDoes)
{
    caffe::Net<float> owner(parse_net(kLineNet));
    const std::vector<float> expected = run_line(owner, 45, 3);
    caffe::Caffe::set_random_seed(77);
    const auto before = caffe::Caffe::rng()();
    caffe::Caffe::set_random_seed(77);
    caffe::Net<float> mine(parse_net(kLineNet), owner);
    EXPECT_EQ(caffe::Caffe::rng()(), before);
    EXPECT_EQ(run_line(mine, 45, 3), expected);
    for (const char* name : { "fw", "bw", "ip" }) {
        const auto& ours = mine.layer_by_name(name)->blobs();
        const auto& theirs = owner.layer_by_name(name)->blobs();
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        for (size_t j = 0; j < ours.size(); ++j)
            EXPECT_EQ(ours[j]->cpu_data(), theirs[j]->cpu_data()) << name << " " << j;
    }
    std::string renamed(kLineNet);
    renamed.replace(renamed.find("name: \"ip\""), 10, "name: \"iq\"");
    EXPECT_NE(
        failure_of([&] { caffe::Net<float> n(parse_net(renamed), owner); }).find("Layer iq has no weights to share"),
        std::string::npos);
    std::string wider(kLineNet);
    wider.replace(wider.find("num_output: 7"), 13, "num_output: 9");
    EXPECT_NE(failure_of([&] {
        caffe::Net<float> n(parse_net(wider), owner);
    }).find("Cannot share param 0 weights from layer 'ip'"),
        std::string::npos);
}

TEST(Net, WeightsCopyRefusesFilesThatDoNotFit)
{
    caffe::Net<float> source(parse_net(kLineNet));
    caffe::NetParameter weights;
    source.ToProto(&weights);
    caffe::Net<float> target(parse_net(kLineNet));
    target.CopyTrainedLayersFrom(weights);
    EXPECT_EQ(run_line(target, 33, 5), run_line(source, 33, 5));

    struct Case {
        const char* what;
        std::function<void(caffe::NetParameter&)> spoil;
        const char* expected;
    } cases[] = {
        { "empty file", [](caffe::NetParameter& w) { w.Clear(); }, "The weights name no layer of network 'line'" },
        { "other names",
            [](caffe::NetParameter& w) {
                for (auto& l : *w.mutable_layer())
                    l.set_name(l.name() + "x");
            },
            "The weights name no layer" },
        { "blob missing", [](caffe::NetParameter& w) { layer_named(w, "fw").mutable_blobs()->RemoveLast(); },
            "Incompatible number of blobs for layer fw" },
        { "shape",
            [](caffe::NetParameter& w) { layer_named(w, "ip").mutable_blobs(0)->mutable_shape()->set_dim(0, 8); },
            "Cannot copy param 0 weights from layer 'ip'; shape mismatch." },
        { "data short",
            [](caffe::NetParameter& w) { layer_named(w, "ip").mutable_blobs(1)->mutable_data()->RemoveLast(); },
            "Check failed" },
    };
    for (const Case& c : cases) {
        caffe::NetParameter w = weights;
        c.spoil(w);
        const std::string error = failure_of([&] { target.CopyTrainedLayersFrom(w); });
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}
