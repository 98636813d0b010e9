// The framework's table of layer types, entered once per process in both precisions at the first
// look into either registry; the kit's own layers add theirs to it (register_kit_layers).
#include "layer_creators.h"
#include "layer_factory.h"

#include <array>
#include <mutex>

namespace caffe
{

namespace
{

struct Entry {
    const char* type;
    LayerRegistry<float>::Creator single;
    LayerRegistry<double>::Creator twice;
};

#define NN_ENTRY(type, creator)                                                                                        \
    Entry { type, &creator<float>, &creator<double> }

const std::array<Entry, 47> kLayerTable = { {
    NN_ENTRY("Data", Creator_UnavailableLayer),
    NN_ENTRY("AbsVal", Creator_AbsValLayer),
    NN_ENTRY("Accuracy", Creator_AccuracyLayer),
    NN_ENTRY("ArgMax", Creator_ArgMaxLayer),
    NN_ENTRY("BNLL", Creator_BNLLLayer),
    NN_ENTRY("BatchNorm", Creator_BatchNormLayer),
    NN_ENTRY("Bias", Creator_BiasLayer),
    NN_ENTRY("Concat", Creator_ConcatLayer),
    NN_ENTRY("ContrastiveLoss", Creator_ContrastiveLossLayer),
    NN_ENTRY("Dropout", Creator_DropoutLayer),
    NN_ENTRY("DummyData", Creator_DummyDataLayer),
    NN_ENTRY("Eltwise", Creator_EltwiseLayer),
    NN_ENTRY("Embed", Creator_EmbedLayer),
    NN_ENTRY("EuclideanLoss", Creator_EuclideanLossLayer),
    NN_ENTRY("Exp", Creator_ExpLayer),
    NN_ENTRY("Filter", Creator_FilterLayer),
    NN_ENTRY("Flatten", Creator_FlattenLayer),
    NN_ENTRY("HingeLoss", Creator_HingeLossLayer),
    NN_ENTRY("Im2col", Creator_Im2colLayer),
    NN_ENTRY("InfogainLoss", Creator_InfogainLossLayer),
    NN_ENTRY("InnerProduct", Creator_InnerProductLayer),
    NN_ENTRY("Log", Creator_LogLayer),
    NN_ENTRY("MemoryData", Creator_UnavailableLayer),
    NN_ENTRY("MultinomialLogisticLoss", Creator_MultinomialLogisticLossLayer),
    NN_ENTRY("MVN", Creator_MVNLayer),
    NN_ENTRY("Power", Creator_PowerLayer),
    NN_ENTRY("PReLU", Creator_PReLULayer),
    NN_ENTRY("Reduction", Creator_ReductionLayer),
    NN_ENTRY("Reshape", Creator_ReshapeLayer),
    NN_ENTRY("RNN", Creator_RNNLayer),
    NN_ENTRY("Scale", Creator_ScaleLayer),
    NN_ENTRY("SigmoidCrossEntropyLoss", Creator_SigmoidCrossEntropyLossLayer),
    NN_ENTRY("Silence", Creator_SilenceLayer),
    NN_ENTRY("Slice", Creator_SliceLayer),
    NN_ENTRY("SoftmaxWithLoss", Creator_SoftmaxWithLossLayer),
    NN_ENTRY("Split", Creator_SplitLayer),
    NN_ENTRY("SPP", Creator_SPPLayer),
    NN_ENTRY("Threshold", Creator_ThresholdLayer),
    NN_ENTRY("Tile", Creator_TileLayer),
    NN_ENTRY("Deconvolution", Creator_DeconvolutionLayer),
    NN_ENTRY("Input", Creator_InputLayer),
    NN_ENTRY("Convolution", GetConvolutionLayer),
    NN_ENTRY("Pooling", GetPoolingLayer),
    NN_ENTRY("ReLU", GetReLULayer),
    NN_ENTRY("Sigmoid", GetSigmoidLayer),
    NN_ENTRY("Softmax", GetSoftmaxLayer),
    NN_ENTRY("TanH", GetTanHLayer),
} };

} // namespace

void register_framework_layers()
{
    const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const Entry& e : kLayerTable) {
        LayerRegistry<float>::AddCreator(e.type, e.single);
        LayerRegistry<double>::AddCreator(e.type, e.twice);
    }
}

} // namespace caffe
