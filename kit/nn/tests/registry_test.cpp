#include "layer_factory.h"
#include "test_util.h"

#include <algorithm>

using caffe::LayerRegistry;
using nn_test::failure_of;
using nn_test::parse_net;

// The framework alone: its own forty-seven types, the kit's none.
TEST(LayerRegistry, HoldsTheFrameworksFortySevenTypesInBothPrecisionsOnce)
{
    caffe::register_framework_layers();
    caffe::register_framework_layers();
    const auto singles = nn_test::registered_types();
    EXPECT_EQ(singles.size(), 47u);
    const std::vector<std::string> first { "AbsVal", "Accuracy", "ArgMax", "BNLL", "BatchNorm", "Bias", "Concat",
        "ContrastiveLoss" };
    EXPECT_EQ(std::vector<std::string>(singles.begin(), singles.begin() + 8), first);
    for (const char* kit : { "Lstm", "InlineLSTM", "LSTMUnit", "Transpose", "SumOfProductLoss", "CTCLoss" })
        EXPECT_EQ(std::count(singles.begin(), singles.end(), kit), 0) << kit;
}

TEST(LayerRegistry, RefusesUnregisteredTypesAndEngines)
{
    struct Case {
        const char* layer;
        const char* expected;
    } cases[] = {
        { R"(type: "LSTM")",
            "Unknown layer type: LSTM (known types: AbsVal, Accuracy, ArgMax, BNLL, BatchNorm, Bias, Concat, " },
        { R"(type: "Lstm" lstm_param { num_output: 2 })", "Unknown layer type: Lstm (known types: AbsVal, " },
        { R"(type: "Recurrent")", "Unknown layer type: Recurrent (known types: AbsVal, " },
        { R"(type: "Softmax" softmax_param { engine: CUDNN })", "Layer L has unknown engine." },
        { R"(type: "Convolution" convolution_param { engine: CUDNN num_output: 1 kernel_size: 1 })",
            "Layer L has unknown engine." },
        { R"(type: "Data")", "Layer L of type Data is not available" },
        { R"(type: "MemoryData")", "Layer L of type MemoryData is not available" },
    };
    for (const Case& c : cases) {
        const auto p = parse_net(
            std::string(R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } }
                                                layer { name: "L" bottom: "x" top: "y" )")
            + c.layer + " }");
        const std::string error = failure_of([&] { caffe::Net<float> net(p); });
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.layer << " gave: " << error;
    }
}

TEST(LayerRegistry, ReportedTypeNamesOfTheFrameworksLayers)
{
    struct Case {
        const char* type;
        const char* reports;
    } cases[] = { { "Softmax", "Softmax" }, { "ContrastiveLoss", "ContrastiveLoss" }, { "Filter", "Filter" },
        { "SPP", "SPP" }, { "InfogainLoss", "InfogainLoss" } };
    for (const Case& c : cases) {
        caffe::LayerParameter p;
        p.set_type(c.type);
        EXPECT_STREQ(LayerRegistry<double>::CreateLayer(p)->type(), c.reports);
    }
}

TEST(DummyData, ConstantTopsFillOnceOthersEveryPass)
{
    caffe::Net<float> net(parse_net(R"(
        layer { name: "d" type: "DummyData" top: "c" top: "g"
                dummy_data_param { data_filler { type: "constant" value: 3 } data_filler { type: "gaussian" }
                                   shape { dim: 2 dim: 3 } shape { dim: 4 } } })"));
    net.Forward();
    const auto c = net.blob_by_name("c"), g = net.blob_by_name("g");
    EXPECT_EQ(c->shape(), (std::vector<int> { 2, 3 }));
    EXPECT_EQ(c->cpu_data()[5], 3.f);
    const std::vector<float> first(g->cpu_data(), g->cpu_data() + 4);
    net.Forward();
    EXPECT_NE(std::vector<float>(g->cpu_data(), g->cpu_data() + 4), first);
    EXPECT_NE(failure_of([&] {
        caffe::Net<float> bad(parse_net(R"(layer { name: "d" type: "DummyData" top: "a" top: "b" top: "c"
                      dummy_data_param { shape { dim: 1 } shape { dim: 2 } } })"));
    }).find("Number of shapes must be 1 or the number of tops"),
        std::string::npos);
}
