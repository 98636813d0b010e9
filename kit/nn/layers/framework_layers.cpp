// The framework's table of layer types, entered once per process in both precisions at the first
// look into either registry; the kit's own layers add theirs to it (register_kit_layers).
#include "layer_creators.h"
#include "layer_factory.h"

#include <array>

namespace caffe
{

namespace
{

const std::array<LayerTypeEntry, 47> kLayerTable = { {
    NN_LAYER_TYPE("Data", Creator_UnavailableLayer),
    NN_LAYER_TYPE("AbsVal", Creator_AbsValLayer),
    NN_LAYER_TYPE("Accuracy", Creator_AccuracyLayer),
    NN_LAYER_TYPE("ArgMax", Creator_ArgMaxLayer),
    NN_LAYER_TYPE("BNLL", Creator_BNLLLayer),
    NN_LAYER_TYPE("BatchNorm", Creator_BatchNormLayer),
    NN_LAYER_TYPE("Bias", Creator_BiasLayer),
    NN_LAYER_TYPE("Concat", Creator_ConcatLayer),
    NN_LAYER_TYPE("ContrastiveLoss", Creator_ContrastiveLossLayer),
    NN_LAYER_TYPE("Dropout", Creator_DropoutLayer),
    NN_LAYER_TYPE("DummyData", Creator_DummyDataLayer),
    NN_LAYER_TYPE("Eltwise", Creator_EltwiseLayer),
    NN_LAYER_TYPE("Embed", Creator_EmbedLayer),
    NN_LAYER_TYPE("EuclideanLoss", Creator_EuclideanLossLayer),
    NN_LAYER_TYPE("Exp", Creator_ExpLayer),
    NN_LAYER_TYPE("Filter", Creator_FilterLayer),
    NN_LAYER_TYPE("Flatten", Creator_FlattenLayer),
    NN_LAYER_TYPE("HingeLoss", Creator_HingeLossLayer),
    NN_LAYER_TYPE("Im2col", Creator_Im2colLayer),
    NN_LAYER_TYPE("InfogainLoss", Creator_InfogainLossLayer),
    NN_LAYER_TYPE("InnerProduct", Creator_InnerProductLayer),
    NN_LAYER_TYPE("Log", Creator_LogLayer),
    NN_LAYER_TYPE("MemoryData", Creator_UnavailableLayer),
    NN_LAYER_TYPE("MultinomialLogisticLoss", Creator_MultinomialLogisticLossLayer),
    NN_LAYER_TYPE("MVN", Creator_MVNLayer),
    NN_LAYER_TYPE("Power", Creator_PowerLayer),
    NN_LAYER_TYPE("PReLU", Creator_PReLULayer),
    NN_LAYER_TYPE("Reduction", Creator_ReductionLayer),
    NN_LAYER_TYPE("Reshape", Creator_ReshapeLayer),
    NN_LAYER_TYPE("RNN", Creator_RNNLayer),
    NN_LAYER_TYPE("Scale", Creator_ScaleLayer),
    NN_LAYER_TYPE("SigmoidCrossEntropyLoss", Creator_SigmoidCrossEntropyLossLayer),
    NN_LAYER_TYPE("Silence", Creator_SilenceLayer),
    NN_LAYER_TYPE("Slice", Creator_SliceLayer),
    NN_LAYER_TYPE("SoftmaxWithLoss", Creator_SoftmaxWithLossLayer),
    NN_LAYER_TYPE("Split", Creator_SplitLayer),
    NN_LAYER_TYPE("SPP", Creator_SPPLayer),
    NN_LAYER_TYPE("Threshold", Creator_ThresholdLayer),
    NN_LAYER_TYPE("Tile", Creator_TileLayer),
    NN_LAYER_TYPE("Deconvolution", Creator_DeconvolutionLayer),
    NN_LAYER_TYPE("Input", Creator_InputLayer),
    NN_LAYER_TYPE("Convolution", GetConvolutionLayer),
    NN_LAYER_TYPE("Pooling", GetPoolingLayer),
    NN_LAYER_TYPE("ReLU", GetReLULayer),
    NN_LAYER_TYPE("Sigmoid", GetSigmoidLayer),
    NN_LAYER_TYPE("Softmax", GetSoftmaxLayer),
    NN_LAYER_TYPE("TanH", GetTanHLayer),
} };

} // namespace

void register_framework_layers()
{
    static bool entered = false;
    add_layer_types(kLayerTable.data(), kLayerTable.data() + kLayerTable.size(), entered);
}

} // namespace caffe
