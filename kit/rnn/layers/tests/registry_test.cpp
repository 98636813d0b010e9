// The kit's layers entered into the framework's registry beside its own.
#include "kit_layers.h"
#include "layer_factory.h"
#include "test_util.h"

using caffe::LayerRegistry;
using nn_test::parse_net;

TEST(KitLayerRegistry, HoldsTheFiftyThreeTypesInBothPrecisionsOnce)
{
    caffe::register_kit_layers();
    caffe::register_kit_layers();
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

TEST(KitLayerRegistry, ReportedTypeNamesOfTheKitLayers)
{
    struct Case {
        const char* type;
        const char* reports;
    } cases[] = { { "InlineLSTM", "LSTM" }, { "CTCLoss", "CTCLossLayer" }, { "Lstm", "Lstm" },
        { "Transpose", "Transpose" }, { "SumOfProductLoss", "SumOfProductLoss" }, { "LSTMUnit", "LSTMUnit" } };
    caffe::register_kit_layers();
    for (const Case& c : cases) {
        caffe::LayerParameter p;
        p.set_type(c.type);
        EXPECT_STREQ(LayerRegistry<double>::CreateLayer(p)->type(), c.reports);
    }
}
