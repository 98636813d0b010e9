#include "layer_factory.h"

namespace caffe
{

std::recursive_mutex& layer_registry_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

template <typename Dtype>
typename LayerRegistry<Dtype>::CreatorRegistry& LayerRegistry<Dtype>::Registry(bool register_layers)
{
    static CreatorRegistry registry;
    if (register_layers)
        register_framework_layers();
    return registry;
}

template <typename Dtype> void LayerRegistry<Dtype>::AddCreator(const std::string& type, Creator creator)
{
    const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
    CreatorRegistry& registry = Registry(false);
    NN_CHECK_EQ(registry.count(type), size_t(0), "Layer type " << type << " already registered.");
    registry[type] = creator;
}

template <typename Dtype> std::shared_ptr<Layer<Dtype>> LayerRegistry<Dtype>::CreateLayer(const LayerParameter& param)
{
    log_info("Creating layer " + param.name());
    const std::string& type = param.type();
    Creator creator = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
        CreatorRegistry& registry = Registry(true);
        NN_CHECK_EQ(registry.count(type), size_t(1),
            "Unknown layer type: " << type << " (known types: " << LayerTypeListString() << ")");
        creator = registry[type];
    }
    return creator(param);
}

template <typename Dtype> std::vector<std::string> LayerRegistry<Dtype>::LayerTypeList()
{
    const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
    std::vector<std::string> list;
    for (const auto& entry : Registry(true))
        list.push_back(entry.first);
    return list;
}

template <typename Dtype> std::string LayerRegistry<Dtype>::LayerTypeListString()
{
    std::string s;
    for (const auto& type : LayerTypeList()) {
        if (!s.empty())
            s += ", ";
        s += type;
    }
    return s;
}

void add_layer_types(const LayerTypeEntry* first, const LayerTypeEntry* last, bool& entered)
{
    const std::lock_guard<std::recursive_mutex> guard(layer_registry_mutex());
    if (entered)
        return;
    entered = true;
    for (const LayerTypeEntry* e = first; e != last; ++e) {
        LayerRegistry<float>::AddCreator(e->type, e->single);
        LayerRegistry<double>::AddCreator(e->type, e->twice);
    }
}

template class LayerRegistry<float>;
template class LayerRegistry<double>;

} // namespace caffe
