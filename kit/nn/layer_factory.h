// The layer registry, one per precision: type string -> creator. It is filled once per process
// by register_all_layers (under a lock) at the first look into either registry; no layer
// registers itself.
#pragma once

#include "layer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace caffe
{

void register_all_layers();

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

} // namespace caffe
