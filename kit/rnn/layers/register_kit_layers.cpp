#include "kit_layers.h"

#include "layer_factory.h"

#include <array>

namespace caffe
{

namespace
{

const std::array<LayerTypeEntry, 6> kKitLayers = { {
    NN_LAYER_TYPE("Lstm", Creator_LstmLayer),
    NN_LAYER_TYPE("InlineLSTM", Creator_InlineLSTMLayer),
    NN_LAYER_TYPE("LSTMUnit", Creator_LSTMUnitLayer),
    NN_LAYER_TYPE("Transpose", Creator_TransposeLayer),
    NN_LAYER_TYPE("SumOfProductLoss", Creator_SumOfProductLossLayer),
    NN_LAYER_TYPE("CTCLoss", Creator_CTCLossLayer),
} };

} // namespace

void register_kit_layers()
{
    static bool entered = false;
    add_layer_types(kKitLayers.data(), kKitLayers.data() + kKitLayers.size(), entered);
}

} // namespace caffe
