// The framework's n-dimensional array: data and gradient of count elements, a shape of up to
// kMaxBlobAxes axes, legacy four-axis accessors and the BlobProto form. Memory is shared between
// blobs only through ShareData/ShareDiff. Data can be fixed (FixData): from then on every blob
// sharing it refuses to write or replace it, so copies packed from it never go stale.
#pragma once

#include "caffe.pb.h"
#include "nn_common.h"

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace caffe
{

constexpr int kMaxBlobAxes = 32;

// Upper bound on the elements of one blob; a description asking for more is refused.
int64_t max_blob_count();
void set_max_blob_count(int64_t count);

// What one network's set-up may shape: the elements of its largest blob and of all its blobs
// together (each blob counted at the most it was shaped to). A description asking for more is
// refused before its memory is taken.
struct SizeLimits {
    int64_t largest_blob = INT_MAX;
    int64_t all_blobs = INT64_MAX;
};

// Holds `limits` for the blobs this thread shapes while it lives (a network's set-up). Scopes
// nest (a layer setting up a network of its own): a blob is held to every scope in force.
class SizeLimitsScope
{
public:
    explicit SizeLimitsScope(const SizeLimits& limits);
    ~SizeLimitsScope();
    SizeLimitsScope(const SizeLimitsScope&) = delete;
    SizeLimitsScope& operator=(const SizeLimitsScope&) = delete;

    // Refuses a blob of `count` elements growing by `growth` under the scopes in force.
    static void check(int64_t count, int64_t growth, const std::vector<int>& shape);

private:
    SizeLimits limits_;
    int64_t shaped_ = 0; // the elements shaped so far under it
    SizeLimitsScope* outer_;
};

template <typename Dtype> class Blob
{
public:
    Blob() = default;
    explicit Blob(const std::vector<int>& shape) { Reshape(shape); }
    Blob(int num, int channels, int height, int width) { Reshape(num, channels, height, width); }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    void Reshape(const std::vector<int>& shape);
    void Reshape(const BlobShape& shape);
    void Reshape(int num, int channels, int height, int width);
    void ReshapeLike(const Blob& other) { Reshape(other.shape()); }

    std::string shape_string() const;
    const std::vector<int>& shape() const { return shape_; }
    int shape(int index) const { return shape_[size_t(CanonicalAxisIndex(index))]; }
    int num_axes() const { return int(shape_.size()); }
    int count() const { return count_; }
    int count(int start_axis, int end_axis) const;
    int count(int start_axis) const { return count(start_axis, num_axes()); }
    int CanonicalAxisIndex(int axis_index) const;

    int num() const { return LegacyShape(0); }
    int channels() const { return LegacyShape(1); }
    int height() const { return LegacyShape(2); }
    int width() const { return LegacyShape(3); }
    int LegacyShape(int index) const;

    int offset(int n, int c = 0, int h = 0, int w = 0) const;
    int offset(const std::vector<int>& indices) const;
    int offset(const std::vector<int>& indices, int value) const;

    void CopyFrom(const Blob& source, bool copy_diff = false, bool reshape = false);

    Dtype data_at(int n, int c, int h, int w) const { return cpu_data()[offset(n, c, h, w)]; }
    Dtype diff_at(int n, int c, int h, int w) const { return cpu_diff()[offset(n, c, h, w)]; }

    const Dtype* cpu_data() const;
    const Dtype* cpu_diff() const;
    Dtype* mutable_cpu_data();
    Dtype* mutable_cpu_diff();

    Dtype* data_slice_at(const std::vector<int>& indices);
    Dtype* data_slice_at(const std::vector<int>& indices, int value);
    Dtype* data_slice_at(int n);
    Dtype* diff_slice_at(const std::vector<int>& indices);
    Dtype* diff_slice_at(const std::vector<int>& indices, int value);
    Dtype* diff_slice_at(int n);
    void reset_data_to(Dtype value);
    void reset_diff_to(Dtype value);

    void FromProto(const BlobProto& proto, bool reshape = true);
    void ToProto(BlobProto* proto, bool write_diff = false) const;

    bool ShapeEquals(const BlobProto& other) const;
    // Refused when this blob's data is fixed; sharing fixed data makes this blob's data fixed.
    void ShareData(const Blob& other);
    void ShareDiff(const Blob& other);

    // Gradient update and norms, for training callers.
    void Update();
    Dtype asum_data() const;
    Dtype asum_diff() const;
    Dtype sumsq_data() const;
    void scale_diff(Dtype factor);

    // Fixes the data for every blob sharing it: mutable_cpu_data, the writes through it, a
    // reshape and ShareData onto it throw from now on. The gradient stays writable. Safe while
    // other threads read the data.
    void FixData();
    bool data_fixed() const { return data_ && data_->fixed.load(std::memory_order_acquire); }

private:
    struct Memory : std::vector<Dtype> {
        using std::vector<Dtype>::vector;
        std::atomic<bool> fixed { false };
    };
    void refuse_if_fixed(const char* operation) const;
    void ensure(std::shared_ptr<Memory>& memory) const;

    mutable std::shared_ptr<Memory> data_;
    mutable std::shared_ptr<Memory> diff_;
    std::vector<int> shape_;
    int count_ = 0;
    int capacity_ = 0;
};

std::vector<int> blob_proto_shape(const BlobProto& proto);

} // namespace caffe
