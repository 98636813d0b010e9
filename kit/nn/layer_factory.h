// The layer registry, one per precision: type string -> creator. The framework's own types are
// entered once per process by register_framework_layers (under a lock) at the first look into
// either registry; others add theirs with AddCreator (the kit's: register_kit_layers). No layer
// registers itself.
#pragma once

#include "layer.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace caffe
{

void register_framework_layers();
// Held by every look into and every change of the registries.
std::recursive_mutex& layer_registry_mutex();

template <typename Dtype> class LayerRegistry
{
public:
    using Creator = std::shared_ptr<Layer<Dtype>> (*)(const LayerParameter&);
    using CreatorRegistry = std::map<std::string, Creator>;

    static CreatorRegistry& Registry(bool register_layers);
    static void AddCreator(const std::string& type, Creator creator);
    static std::shared_ptr<Layer<Dtype>> CreateLayer(const LayerParameter& param);
    static std::vector<std::string> LayerTypeList();
    static std::string LayerTypeListString();
};

// One entry of a table of layer types: its creators in both precisions.
struct LayerTypeEntry {
    const char* type;
    LayerRegistry<float>::Creator single;
    LayerRegistry<double>::Creator twice;
};

#define NN_LAYER_TYPE(type, creator)                                                                                   \
    ::caffe::LayerTypeEntry { type, &creator<float>, &creator<double> }

// Enters a table's types into both registries once: a later call with the same `entered` flag
// does nothing.
void add_layer_types(const LayerTypeEntry* first, const LayerTypeEntry* last, bool& entered);

} // namespace caffe
