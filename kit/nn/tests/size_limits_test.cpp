// A network's set-up under size limits: a description asking for more is refused, the layer
// named, before the memory it asks for is taken; within them the network is as without them.
#include "test_util.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

using nn_test::failure_of;
using nn_test::parse_net;

// The heap this test binary holds through new, now and at the most since the last reset.
namespace
{
std::atomic<size_t> g_live { 0 }, g_peak { 0 };

// The most the heap held above its level when `work` began.
template <class F> size_t peak_growth_of(F&& work)
{
    const size_t start = g_live.load();
    g_peak.store(start);
    work();
    return g_peak.load() - start;
}
} // namespace

void* operator new(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t live = g_live += malloc_usable_size(p);
    for (size_t peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);)
        ;
    return p;
}
void operator delete(void* p) noexcept
{
    if (p) {
        g_live -= malloc_usable_size(p);
        std::free(p);
    }
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace
{

constexpr size_t kFewPages = size_t(1) << 20; // what a refused set-up may hold on its way

std::string input_then(const std::string& shape, const std::string& layers)
{
    return R"(layer { name: "data" type: "Input" top: "x" input_param { shape { )" + shape + " } } }\n" + layers;
}

} // namespace

TEST(SizeLimits, SetUpRefusesWhatNoLineNeedsNamingTheLayer)
{
    caffe::NetOptions options;
    options.limits.largest_blob = 1 << 20;
    options.limits.all_blobs = 1 << 22;
    const std::string relu = R"(layer { name: "act" type: "ReLU" bottom: "x" top: "y" })";
    struct Case {
        const char* what;
        std::string net;
        const char* says; // "" where the network is built
    };
    const std::vector<Case> cases {
        { "a line's input", input_then("dim: 1 dim: 1 dim: 32 dim: 20000", relu), "" },
        { "an input of millions of columns", input_then("dim: 1 dim: 1 dim: 32 dim: 20000000", relu),
            "layer 'data' (Input): a blob of 1 x 1 x 32 x 20000000 (640000000 elements) is larger than the 1048576 "
            "this network may hold" },
        { "an input of 25000 x 25000", input_then("dim: 1 dim: 1 dim: 25000 dim: 25000", relu),
            "layer 'data' (Input): a blob of 1 x 1 x 25000 x 25000 (625000000 elements)" },
        { "an input past what any blob holds", input_then("dim: 1 dim: 1 dim: 100000 dim: 100000", relu),
            "layer 'data' (Input): Check failed: a blob of 1 x 1 x 100000 x 100000 is larger than the 2147483647 "
            "elements a blob holds" },
        { "scores of millions of outputs",
            input_then("dim: 50 dim: 256",
                R"(layer { name: "scores" type: "InnerProduct" bottom: "x" top: "s" inner_product_param { num_output: 2500000 } })"),
            "layer 'scores' (InnerProduct): a blob of 2500000 x 256 (640000000 elements)" },
        { "an inner product of 150000000 outputs",
            input_then("dim: 1 dim: 4",
                R"(layer { name: "ip" type: "InnerProduct" bottom: "x" top: "s" inner_product_param { num_output: 150000000 } })"),
            "layer 'ip' (InnerProduct): a blob of 150000000 x 4 (600000000 elements)" },
        { "a recurrent layer whose own network asks too much",
            R"(layer { name: "data" type: "Input" top: "x" top: "cont"
                       input_param { shape { dim: 3 dim: 1 dim: 4 } shape { dim: 3 dim: 1 } } }
               layer { name: "rnn" type: "RNN" bottom: "x" bottom: "cont" top: "h"
                       recurrent_param { num_output: 2000000 } })",
            "layer 'rnn' (RNN): layer 'rnn_' (Input): a blob of 1 x 1 x 2000000 (2000000 elements) is larger than "
            "the 1048576 this network may hold" },
        { "many blobs each within the largest",
            input_then("dim: 1000 dim: 1000",
                R"(layer { name: "a" type: "ReLU" bottom: "x" top: "a" }
                   layer { name: "b" type: "ReLU" bottom: "a" top: "b" }
                   layer { name: "c" type: "ReLU" bottom: "b" top: "c" }
                   layer { name: "d" type: "ReLU" bottom: "c" top: "d" }
                   layer { name: "e" type: "ReLU" bottom: "d" top: "e" })"),
            "layer 'd' (ReLU): its blobs would take more than the 4194304 elements this network may hold" },
    };
    for (const Case& c : cases) {
        const caffe::NetParameter p = parse_net(c.net);
        std::string error;
        const size_t growth = peak_growth_of([&] { error = failure_of([&] { caffe::Net<float> net(p, options); }); });
        if (*c.says == '\0') {
            EXPECT_EQ(error, "") << c.what;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
            // Refused before the blob's memory is taken.
            EXPECT_LT(growth, kFewPages) << c.what;
        }
    }
    // The limits hold for the set-up alone, and end with it, also where a layer's own network
    // was refused within it.
    caffe::Net<float> net(parse_net(input_then("dim: 1 dim: 1 dim: 32 dim: 20000", relu)), options);
    caffe::Blob<float> wide(std::vector<int> { 1, 1, 32, 40000 });
    net.Reshape({ &wide });
    EXPECT_EQ(net.blob_by_name("y")->count(), 32 * 40000);
}

// A network set up for the weights it is given fills none of their layers (its fillers draw no
// random numbers for them) and refuses weights of the wrong shape before taking their memory.
TEST(SizeLimits, WeightsGivenAreNotFilledAndTheirShapesComeFirst)
{
    const std::string description = input_then("dim: 2 dim: 4",
        R"(layer { name: "ip" type: "InnerProduct" bottom: "x" top: "s" inner_product_param { num_output: 3
                   weight_filler { type: "gaussian" } } })");
    caffe::Net<float> source(parse_net(description));
    caffe::NetParameter weights;
    source.ToProto(&weights);
    caffe::NetOptions options;
    options.trained = &weights;
    caffe::Caffe::set_random_seed(5);
    const auto draw = caffe::Caffe::rng()();
    caffe::Caffe::set_random_seed(5);
    caffe::Net<float> net(parse_net(description), options);
    EXPECT_EQ(caffe::Caffe::rng()(), draw);
    net.CopyTrainedLayersFrom(weights);
    const auto& ours = *net.layer_by_name("ip")->blobs()[0];
    const auto& theirs = *source.layer_by_name("ip")->blobs()[0];
    EXPECT_EQ(std::vector<float>(ours.cpu_data(), ours.cpu_data() + ours.count()),
        std::vector<float>(theirs.cpu_data(), theirs.cpu_data() + theirs.count()));

    std::string huge = description;
    huge.replace(huge.find("num_output: 3"), 13, "num_output: 150000000");
    const caffe::NetParameter wide_description = parse_net(huge);
    std::string error;
    const size_t growth = peak_growth_of([&] {
        error = failure_of([&] {
            caffe::Net<float> wide(wide_description, options);
            wide.CopyTrainedLayersFrom(weights);
        });
    });
    EXPECT_NE(error.find("Cannot copy param 0 weights from layer 'ip'; shape mismatch"), std::string::npos) << error;
    EXPECT_LT(growth, kFewPages);
}
