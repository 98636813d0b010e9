// Registered types whose classes this build does not carry (the data layers fed by a database
// or a host feed): they are known to the registry and refuse at set-up.
#include "layer_creators.h"

namespace caffe
{

namespace
{
template <typename Dtype> class UnavailableLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override
    {
        NN_FATAL("Layer " << this->layer_param_.name() << " of type " << this->layer_param_.type()
                          << " is not available: this build has no implementation of that layer type");
    }
    void Reshape(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { }
    const char* type() const override { return "Unavailable"; }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { }
    void Backward_cpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
    }
};
} // namespace

NN_DEFINE_CREATOR(Creator_UnavailableLayer, UnavailableLayer)

} // namespace caffe
