#include "base_data_layer.h"

#include <chrono>

namespace caffe
{

namespace
{
int worker_count(const LayerParameter& param)
{
    if (!param.has_data_param())
        return 1;
    NN_CHECK(
        param.data_param().prefetch() >= 1 && param.data_param().prefetch() <= 64, "prefetch must be between 1 and 64");
    return int(param.data_param().prefetch());
}
} // namespace

template <typename Dtype>
BasePrefetchingDataLayer<Dtype>::BasePrefetchingDataLayer(const LayerParameter& param)
    : BaseDataLayer<Dtype>(param)
    , InternalThread(worker_count(param))
{
    const int batches = 2 * int(param.data_param().prefetch());
    for (int i = 0; i < batches; ++i) {
        prefetch_.push_back(std::make_shared<Batch<Dtype>>());
        prefetch_free_.push(prefetch_.back().get());
    }
}

template <typename Dtype>
void BasePrefetchingDataLayer<Dtype>::LayerSetUp(
    const std::vector<Blob<Dtype>*>& bottom, const std::vector<Blob<Dtype>*>& top)
{
    BaseDataLayer<Dtype>::LayerSetUp(bottom, top);
    // Memory is made here, on this thread, before the workers fill it.
    for (auto& batch : prefetch_) {
        batch->data_.mutable_cpu_data();
        if (this->output_labels_)
            batch->label_.mutable_cpu_data();
        if (this->output_third_)
            batch->third_.mutable_cpu_data();
    }
    StartInternalThreads();
}

template <typename Dtype> void BasePrefetchingDataLayer<Dtype>::InternalThreadEntry(int index)
{
    while (!must_stop(index)) {
        Batch<Dtype>* batch = prefetch_free_.pop("", std::chrono::milliseconds::max(), stop_flag(index));
        load_batch(batch);
        prefetch_full_.push(batch);
    }
}

template <typename Dtype>
void BasePrefetchingDataLayer<Dtype>::Forward_cpu(
    const std::vector<Blob<Dtype>*>&, const std::vector<Blob<Dtype>*>& top)
{
    Batch<Dtype>* batch = prefetch_full_.pop("Data layer prefetch queue empty");
    top[0]->ReshapeLike(batch->data_);
    caffe_copy(batch->data_.count(), batch->data_.cpu_data(), top[0]->mutable_cpu_data());
    if (this->output_labels_) {
        top[1]->ReshapeLike(batch->label_);
        caffe_copy(batch->label_.count(), batch->label_.cpu_data(), top[1]->mutable_cpu_data());
    }
    if (this->output_third_) {
        top[2]->ReshapeLike(batch->third_);
        caffe_copy(batch->third_.count(), batch->third_.cpu_data(), top[2]->mutable_cpu_data());
    }
    prefetch_free_.push(batch);
}

INSTANTIATE_CLASS(BaseDataLayer);
INSTANTIATE_CLASS(BasePrefetchingDataLayer);

} // namespace caffe
