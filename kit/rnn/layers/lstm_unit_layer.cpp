#include "lstm_unit_layer.h"

#include "layer_creators.h"

namespace caffe
{

NN_DEFINE_CREATOR(Creator_LSTMUnitLayer, LSTMUnitLayer)

} // namespace caffe
