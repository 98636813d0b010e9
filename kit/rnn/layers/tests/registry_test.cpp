#include "layer_factory.h"
#include "test_util.h"

using caffe::LayerRegistry;
using nn_test::failure_of;
using nn_test::parse_net;

TEST(LayerRegistry, HoldsTheFiftyThreeTypesInBothPrecisionsOnce)
{
    caffe::register_all_layers();
    caffe::register_all_layers();
    caffe::Net<float> a(
        parse_net(R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } })"));
    caffe::Net<double> b(
        parse_net(R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } })"));
    const auto singles = LayerRegistry<float>::LayerTypeList();
    EXPECT_EQ(singles.size(), 53u);
    EXPECT_EQ(singles, LayerRegistry<double>::LayerTypeList());
    const std::vector<std::string> first { "AbsVal", "Accuracy", "ArgMax", "BNLL", "BatchNorm", "Bias", "CTCLoss",
        "Concat" };
    EXPECT_EQ(std::vector<std::string>(singles.begin(), singles.begin() + 8), first);
}

TEST(LayerRegistry, RefusesUnregisteredTypesAndEngines)
{
    struct Case {
        const char* layer;
        const char* expected;
    } cases[] = {
        { R"(type: "LSTM")",
            "Unknown layer type: LSTM (known types: AbsVal, Accuracy, ArgMax, BNLL, BatchNorm, Bias, CTCLoss, "
            "Concat," },
        { R"(type: "Recurrent")", "Unknown layer type: Recurrent (known types: AbsVal, " },
        { R"(type: "Softmax" softmax_param { engine: CUDNN })", "Layer L has unknown engine." },
        { R"(type: "Convolution" convolution_param { engine: CUDNN num_output: 1 kernel_size: 1 })",
            "Layer L has unknown engine." },
        { R"(type: "Data")", "Layer L of type Data is not available" },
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

TEST(LayerRegistry, ReportedTypeNamesOfTheKitLayers)
{
    struct Case {
        const char* type;
        const char* reports;
    } cases[]
        = { { "InlineLSTM", "LSTM" }, { "CTCLoss", "CTCLossLayer" }, { "Lstm", "Lstm" }, { "Transpose", "Transpose" },
              { "SumOfProductLoss", "SumOfProductLoss" }, { "LSTMUnit", "LSTMUnit" }, { "Softmax", "Softmax" } };
    for (const Case& c : cases) {
        caffe::LayerParameter p;
        p.set_type(c.type);
        EXPECT_STREQ(LayerRegistry<double>::CreateLayer(p)->type(), c.reports);
    }
}
