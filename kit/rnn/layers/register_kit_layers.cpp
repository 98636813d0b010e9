#include "kit_layers.h"

#include "layer_factory.h"

#include <array>

namespace caffe
{

namespace
{

struct Entry {
    const char* type;
    LayerRegistry<float>::Creator single;
    LayerRegistry<double>::Creator twice;
};

#define NN_KIT_ENTRY(type, creator)                                                                                    \
    Entry { type, &creator<float>, &creator<double> }

const std::array<Entry, 6> kKitLayers = { {
    NN_KIT_ENTRY("Lstm", Creator_LstmLayer),
    NN_KIT_ENTRY("InlineLSTM", Creator_InlineLSTMLayer),
    NN_KIT_ENTRY("LSTMUnit", Creator_LSTMUnitLayer),
    NN_KIT_ENTRY("Transpose", Creator_TransposeLayer),
    NN_KIT_ENTRY("SumOfProductLoss", Creator_SumOfProductLossLayer),
    NN_KIT_ENTRY("CTCLoss", Creator_CTCLossLayer),
} };

} // namespace

void register_kit_layers()
{
    const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    for (const Entry& e : kKitLayers) {
        LayerRegistry<float>::AddCreator(e.type, e.single);
        LayerRegistry<double>::AddCreator(e.type, e.twice);
    }
}

} // namespace caffe
