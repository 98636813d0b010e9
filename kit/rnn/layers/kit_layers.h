// The kit's own layer types (Lstm with its fast pass, InlineLSTM, LSTMUnit, Transpose,
// SumOfProductLoss, CTCLoss) for the framework's registry. Whatever builds networks of the
// kit's models enters them first; entering them again does nothing.
#pragma once

#include "layer_creators.h"

namespace caffe
{

void register_kit_layers();

NN_DECLARE_CREATOR(Creator_LstmLayer)
NN_DECLARE_CREATOR(Creator_InlineLSTMLayer)
NN_DECLARE_CREATOR(Creator_LSTMUnitLayer)
NN_DECLARE_CREATOR(Creator_TransposeLayer)
NN_DECLARE_CREATOR(Creator_SumOfProductLossLayer)
NN_DECLARE_CREATOR(Creator_CTCLossLayer)

} // namespace caffe
