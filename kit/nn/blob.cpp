#include "blob.h"

#include "math_functions.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace caffe
{

namespace
{
std::atomic<int64_t> g_max_blob_count { INT_MAX };

// The sum of the absolute values of v[0 .. n - 1], in index order.
template <typename Dtype> Dtype absolute_sum(const Dtype* v, int n)
{
    Dtype s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i] < Dtype(0) ? Dtype(0) - v[i] : v[i];
    return s;
}
}

int64_t max_blob_count() { return g_max_blob_count.load(); }
void set_max_blob_count(int64_t count) { g_max_blob_count.store(count); }

namespace
{
thread_local SizeLimitsScope* t_innermost = nullptr;

std::string shape_text(const std::vector<int>& shape)
{
    std::string s;
    for (int d : shape)
        s += (s.empty() ? "" : " x ") + std::to_string(d);
    return s;
}
} // namespace

SizeLimitsScope::SizeLimitsScope(const SizeLimits& limits)
    : limits_(limits)
    , outer_(t_innermost)
{
    t_innermost = this;
}

SizeLimitsScope::~SizeLimitsScope() { t_innermost = outer_; }

void SizeLimitsScope::check(int64_t count, int64_t growth, const std::vector<int>& shape)
{
    if (count > max_blob_count())
        throw_error("Check failed: a blob of " + shape_text(shape) + " (" + std::to_string(count)
            + " elements) is larger than the largest allowed blob (" + std::to_string(max_blob_count()) + ")");
    for (const SizeLimitsScope* s = t_innermost; s; s = s->outer_) {
        if (count > s->limits_.largest_blob)
            throw_error("a blob of " + shape_text(shape) + " (" + std::to_string(count) + " elements) is larger than the "
                + std::to_string(s->limits_.largest_blob) + " this network may hold");
        if (growth > s->limits_.all_blobs - s->shaped_)
            throw_error("its blobs would take more than the " + std::to_string(s->limits_.all_blobs)
                + " elements this network may hold (a blob of " + shape_text(shape) + ")");
    }
    for (SizeLimitsScope* s = t_innermost; s; s = s->outer_)
        s->shaped_ += growth;
}

template <typename Dtype> void Blob<Dtype>::Reshape(const std::vector<int>& shape)
{
    NN_CHECK_LE(shape.size(), size_t(kMaxBlobAxes), "");
    int64_t count = 1;
    for (size_t i = 0; i < shape.size(); ++i) {
        NN_CHECK_GE(shape[i], 0, "");
        if (count != 0 && shape[i] > INT_MAX / count)
            throw_error("Check failed: a blob of " + shape_text(shape) + " is larger than the "
                + std::to_string(INT_MAX) + " elements a blob holds");
        count *= shape[i];
    }
    SizeLimitsScope::check(count, std::max<int64_t>(0, count - capacity_), shape);
    if (shape != shape_)
        refuse_if_fixed("reshaped");
    shape_ = shape;
    count_ = int(count);
    if (count_ > capacity_) {
        capacity_ = count_;
        data_.reset();
        diff_.reset();
    }
    // Memory taken over from another blob may be smaller than this blob's own capacity.
    if (data_ && data_->size() < size_t(count_))
        data_.reset();
    if (diff_ && diff_->size() < size_t(count_))
        diff_.reset();
}

template <typename Dtype> void Blob<Dtype>::Reshape(const BlobShape& shape)
{
    NN_CHECK_LE(shape.dim_size(), kMaxBlobAxes, "");
    std::vector<int> dims;
    for (int i = 0; i < shape.dim_size(); ++i) {
        NN_CHECK(shape.dim(i) >= 0 && shape.dim(i) <= INT_MAX, "blob dimension out of range: " << shape.dim(i));
        dims.push_back(int(shape.dim(i)));
    }
    Reshape(dims);
}

template <typename Dtype> void Blob<Dtype>::Reshape(int num, int channels, int height, int width)
{
    Reshape(std::vector<int> { num, channels, height, width });
}

template <typename Dtype> std::string Blob<Dtype>::shape_string() const
{
    std::ostringstream os;
    for (int d : shape_)
        os << d << " ";
    os << "(" << count_ << ")";
    return os.str();
}

template <typename Dtype> int Blob<Dtype>::count(int start_axis, int end_axis) const
{
    NN_CHECK_LE(start_axis, end_axis, "");
    NN_CHECK_GE(start_axis, 0, "");
    NN_CHECK_GE(end_axis, 0, "");
    NN_CHECK_LE(start_axis, num_axes(), "");
    NN_CHECK_LE(end_axis, num_axes(), "");
    int c = 1;
    for (int i = start_axis; i < end_axis; ++i)
        c *= shape_[size_t(i)];
    return c;
}

template <typename Dtype> int Blob<Dtype>::CanonicalAxisIndex(int axis_index) const
{
    NN_CHECK_GE(axis_index, -num_axes(),
        "axis " << axis_index << " out of range for " << num_axes() << "-D Blob with shape " << shape_string());
    NN_CHECK_LT(axis_index, num_axes(),
        "axis " << axis_index << " out of range for " << num_axes() << "-D Blob with shape " << shape_string());
    return axis_index < 0 ? axis_index + num_axes() : axis_index;
}

template <typename Dtype> int Blob<Dtype>::LegacyShape(int index) const
{
    NN_CHECK_LE(num_axes(), 4, "Cannot use legacy accessors on Blobs with > 4 axes.");
    NN_CHECK_LT(index, 4, "");
    NN_CHECK_GE(index, -4, "");
    if (index >= num_axes() || index < -num_axes())
        return 1;
    return shape(index);
}

template <typename Dtype> int Blob<Dtype>::offset(int n, int c, int h, int w) const
{
    NN_CHECK_GE(n, 0, "");
    NN_CHECK_LE(n, num(), "");
    NN_CHECK_GE(channels(), 0, "");
    NN_CHECK_LE(c, channels(), "");
    NN_CHECK_GE(height(), 0, "");
    NN_CHECK_LE(h, height(), "");
    NN_CHECK_GE(width(), 0, "");
    NN_CHECK_LE(w, width(), "");
    return ((n * channels() + c) * height() + h) * width() + w;
}

template <typename Dtype> int Blob<Dtype>::offset(const std::vector<int>& indices) const
{
    NN_CHECK_LE(indices.size(), size_t(num_axes()), "");
    int off = 0;
    for (int i = 0; i < num_axes(); ++i) {
        off *= shape(i);
        if (size_t(i) < indices.size()) {
            NN_CHECK_GE(indices[size_t(i)], 0, "");
            NN_CHECK_LT(indices[size_t(i)], shape(i), "");
            off += indices[size_t(i)];
        }
    }
    return off;
}

template <typename Dtype> int Blob<Dtype>::offset(const std::vector<int>& indices, int value) const
{
    if (int(indices.size()) > num_axes() - 1)
        throw_error("Check failed: indices.size() <= num_axes() -1 (" + std::to_string(indices.size()) + " vs. "
            + std::to_string(num_axes() - 1) + ")");
    const int off = offset(indices);
    // `value` indexes the axis after the indices.
    const int i = int(indices.size());
    NN_CHECK(value >= 0 && value < shape(i), "");
    return off + value * count(i + 1);
}

template <typename Dtype> void Blob<Dtype>::ensure(std::shared_ptr<Memory>& memory) const
{
    if (!memory) {
        try {
            memory = std::make_shared<Memory>(size_t(std::max(capacity_, count_)), Dtype(0));
        } catch (const std::bad_alloc&) {
            throw OutOfMemory(
                "Check failed: blob memory of " + std::to_string(capacity_) + " elements could not be allocated");
        }
    }
}

template <typename Dtype> const Dtype* Blob<Dtype>::cpu_data() const
{
    ensure(data_);
    return data_->data();
}
template <typename Dtype> const Dtype* Blob<Dtype>::cpu_diff() const
{
    ensure(diff_);
    return diff_->data();
}
template <typename Dtype> void Blob<Dtype>::refuse_if_fixed(const char* operation) const
{
    if (data_fixed())
        throw_error(std::string("fixed weights cannot be ") + operation + " (blob of shape " + shape_string() + ")");
}

template <typename Dtype> void Blob<Dtype>::FixData()
{
    ensure(data_);
    data_->fixed.store(true, std::memory_order_release);
}

template <typename Dtype> Dtype* Blob<Dtype>::mutable_cpu_data()
{
    refuse_if_fixed("written");
    ensure(data_);
    return data_->data();
}
template <typename Dtype> Dtype* Blob<Dtype>::mutable_cpu_diff()
{
    ensure(diff_);
    return diff_->data();
}

template <typename Dtype> Dtype* Blob<Dtype>::data_slice_at(const std::vector<int>& indices)
{
    return mutable_cpu_data() + offset(indices);
}
template <typename Dtype> Dtype* Blob<Dtype>::data_slice_at(const std::vector<int>& indices, int value)
{
    return mutable_cpu_data() + offset(indices, value);
}
template <typename Dtype> Dtype* Blob<Dtype>::data_slice_at(int n) { return mutable_cpu_data() + offset(n); }
template <typename Dtype> Dtype* Blob<Dtype>::diff_slice_at(const std::vector<int>& indices)
{
    return mutable_cpu_diff() + offset(indices);
}
template <typename Dtype> Dtype* Blob<Dtype>::diff_slice_at(const std::vector<int>& indices, int value)
{
    return mutable_cpu_diff() + offset(indices, value);
}
template <typename Dtype> Dtype* Blob<Dtype>::diff_slice_at(int n) { return mutable_cpu_diff() + offset(n); }

template <typename Dtype> void Blob<Dtype>::reset_data_to(Dtype value)
{
    Dtype* d = mutable_cpu_data();
    for (int i = 0; i < count_; ++i)
        d[i] = value;
}
template <typename Dtype> void Blob<Dtype>::reset_diff_to(Dtype value)
{
    Dtype* d = mutable_cpu_diff();
    for (int i = 0; i < count_; ++i)
        d[i] = value;
}

template <typename Dtype> void Blob<Dtype>::CopyFrom(const Blob& source, bool copy_diff, bool reshape)
{
    if (source.count() != count_ || source.shape() != shape_) {
        if (reshape)
            ReshapeLike(source);
        else
            throw_error("Trying to copy blobs of different sizes.");
    }
    if (copy_diff)
        caffe_copy(count_, source.cpu_diff(), mutable_cpu_diff());
    else
        caffe_copy(count_, source.cpu_data(), mutable_cpu_data());
}

template <typename Dtype> void Blob<Dtype>::ShareData(const Blob& other)
{
    NN_CHECK_EQ(count_, other.count(), "");
    refuse_if_fixed("replaced");
    other.ensure(other.data_);
    data_ = other.data_;
}

template <typename Dtype> void Blob<Dtype>::ShareDiff(const Blob& other)
{
    NN_CHECK_EQ(count_, other.count(), "");
    other.ensure(other.diff_);
    diff_ = other.diff_;
}

template <typename Dtype> void Blob<Dtype>::Update()
{
    Dtype* d = mutable_cpu_data();
    const Dtype* g = cpu_diff();
    for (int i = 0; i < count_; ++i)
        d[i] -= g[i];
}

template <typename Dtype> Dtype Blob<Dtype>::asum_data() const
{
    return count_ > 0 ? absolute_sum(cpu_data(), count_) : Dtype(0);
}
template <typename Dtype> Dtype Blob<Dtype>::asum_diff() const
{
    return count_ > 0 ? absolute_sum(cpu_diff(), count_) : Dtype(0);
}
template <typename Dtype> Dtype Blob<Dtype>::sumsq_data() const
{
    Dtype s = 0;
    for (int i = 0; i < count_; ++i)
        s += cpu_data()[i] * cpu_data()[i];
    return s;
}
template <typename Dtype> void Blob<Dtype>::scale_diff(Dtype factor)
{
    Dtype* g = mutable_cpu_diff();
    for (int i = 0; i < count_; ++i)
        g[i] *= factor;
}

std::vector<int> blob_proto_shape(const BlobProto& proto)
{
    std::vector<int> shape;
    if (proto.has_num() || proto.has_channels() || proto.has_height() || proto.has_width()) {
        shape = { proto.num(), proto.channels(), proto.height(), proto.width() };
    } else {
        for (int i = 0; i < proto.shape().dim_size(); ++i) {
            NN_CHECK(proto.shape().dim(i) >= 0 && proto.shape().dim(i) <= INT_MAX,
                "blob dimension out of range: " << proto.shape().dim(i));
            shape.push_back(int(proto.shape().dim(i)));
        }
    }
    return shape;
}

template <typename Dtype> bool Blob<Dtype>::ShapeEquals(const BlobProto& other) const
{
    if (other.has_num() || other.has_channels() || other.has_height() || other.has_width()) {
        // Legacy shape: the blob may have fewer than four axes, the missing leading ones 1.
        return num_axes() <= 4 && LegacyShape(-4) == other.num() && LegacyShape(-3) == other.channels()
            && LegacyShape(-2) == other.height() && LegacyShape(-1) == other.width();
    }
    return blob_proto_shape(other) == shape_;
}

template <typename Dtype> void Blob<Dtype>::FromProto(const BlobProto& proto, bool reshape)
{
    if (reshape) {
        Reshape(blob_proto_shape(proto));
    } else {
        NN_CHECK(ShapeEquals(proto), "shape mismatch (reshape not set)");
    }
    Dtype* d = mutable_cpu_data();
    if (proto.double_data_size() > 0) {
        NN_CHECK_EQ(count_, proto.double_data_size(), "");
        for (int i = 0; i < count_; ++i)
            d[i] = Dtype(proto.double_data(i));
    } else {
        NN_CHECK_EQ(count_, proto.data_size(), "");
        for (int i = 0; i < count_; ++i)
            d[i] = Dtype(proto.data(i));
    }
    if (proto.double_diff_size() > 0) {
        NN_CHECK_EQ(count_, proto.double_diff_size(), "");
        Dtype* g = mutable_cpu_diff();
        for (int i = 0; i < count_; ++i)
            g[i] = Dtype(proto.double_diff(i));
    } else if (proto.diff_size() > 0) {
        NN_CHECK_EQ(count_, proto.diff_size(), "");
        Dtype* g = mutable_cpu_diff();
        for (int i = 0; i < count_; ++i)
            g[i] = Dtype(proto.diff(i));
    }
}

template <> void Blob<double>::ToProto(BlobProto* proto, bool write_diff) const
{
    proto->clear_shape();
    for (int d : shape_)
        proto->mutable_shape()->add_dim(d);
    proto->clear_double_data();
    proto->clear_double_diff();
    for (int i = 0; i < count_; ++i)
        proto->add_double_data(cpu_data()[i]);
    if (write_diff)
        for (int i = 0; i < count_; ++i)
            proto->add_double_diff(cpu_diff()[i]);
}

// Every type but double goes to the float fields.
template <typename Dtype> void Blob<Dtype>::ToProto(BlobProto* proto, bool write_diff) const
{
    proto->clear_shape();
    for (int d : shape_)
        proto->mutable_shape()->add_dim(d);
    proto->clear_data();
    proto->clear_diff();
    for (int i = 0; i < count_; ++i)
        proto->add_data(float(cpu_data()[i]));
    if (write_diff)
        for (int i = 0; i < count_; ++i)
            proto->add_diff(float(cpu_diff()[i]));
}

template class Blob<float>;
template class Blob<double>;
template class Blob<int>;
template class Blob<unsigned int>;

} // namespace caffe
