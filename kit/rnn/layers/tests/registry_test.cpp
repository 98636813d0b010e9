// The kit's layers entered into the framework's registry beside its own.
#include "kit_layers.h"
#include "layer_factory.h"
#include "test_util.h"

using caffe::LayerRegistry;

TEST(KitLayerRegistry, HoldsTheFiftyThreeTypesInBothPrecisionsOnce)
{
    caffe::register_kit_layers();
    caffe::register_kit_layers();
    const auto singles = nn_test::registered_types();
    EXPECT_EQ(singles.size(), 53u);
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
