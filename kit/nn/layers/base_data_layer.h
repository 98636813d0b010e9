// The framework's data layer bases. A prefetching data layer owns 2 x P batches (P the
// data_param's prefetch, 4 by default) circulating between a free queue and a full queue: P
// workers (1 without a data_param) fill free batches with load_batch and push them full; the
// forward pass takes the next full batch, copies it to the tops and hands it back. The workers
// run from LayerSetUp until the layer is destroyed; a worker waiting on a queue leaves at once.
#pragma once

#include "internal_thread.h"
#include "layer.h"

#include <memory>
#include <vector>

namespace caffe
{

template <typename Dtype> struct Batch {
    Blob<Dtype> data_, label_, third_;
};

template <typename Dtype> class BaseDataLayer : public Layer<Dtype>
{
public:
    using Layer<Dtype>::Layer;
    void LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override
    {
        output_labels_ = top.size() >= 2;
        output_third_ = top.size() >= 3;
        DataLayerSetUp(bottom, top);
    }
    virtual void DataLayerSetUp(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) { }
    void Reshape(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { }
    int ExactNumBottomBlobs() const override { return 0; }
    int MinTopBlobs() const override { return 1; }
    int MaxTopBlobs() const override { return 3; }

protected:
    void Backward_cpu(
        const std::vector<Blob<Dtype>*>&, const std::vector<bool>&, const std::vector<Blob<Dtype>*>&) override
    {
    }
    bool output_labels_ = false;
    bool output_third_ = false;
};

template <typename Dtype> class BasePrefetchingDataLayer : public BaseDataLayer<Dtype>, public InternalThread
{
public:
    explicit BasePrefetchingDataLayer(const LayerParameter& param);
    // Derived layers stop the workers in their own destructor, before their members go.
    ~BasePrefetchingDataLayer() override { StopInternalThreads(); }
    void LayerSetUp(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    int batch_count() const { return int(prefetch_.size()); }

protected:
    void Forward_cpu(const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top) override;
    void Forward_gpu(const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>&) override { NN_NO_GPU; }
    void InternalThreadEntry(int index) override;
    virtual void load_batch(Batch<Dtype>* batch) = 0;

    std::vector<std::shared_ptr<Batch<Dtype>>> prefetch_;
    PrePushBlockingQueue<Batch<Dtype>*> prefetch_free_;
    PrePushBlockingQueue<Batch<Dtype>*> prefetch_full_;
};

} // namespace caffe
