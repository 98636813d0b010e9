#include "nn_common.h"

#include <mutex>

namespace caffe
{

void throw_error(const std::string& message) { throw Error(message); }

namespace
{
std::mutex& sink_mutex()
{
    static std::mutex m;
    return m;
}
LogSink& sink()
{
    static LogSink s;
    return s;
}
} // namespace

void set_info_log_sink(LogSink s)
{
    std::lock_guard<std::mutex> lock(sink_mutex());
    sink() = std::move(s);
}

void log_info(const std::string& line)
{
    std::lock_guard<std::mutex> lock(sink_mutex());
    if (sink())
        sink()(line);
}

Caffe& Caffe::Get()
{
    thread_local Caffe context;
    return context;
}

std::mt19937& Caffe::rng() { return Get().rng_; }

void Caffe::set_random_seed(unsigned seed) { Get().rng_.seed(seed); }

std::string format_int(int n, int width)
{
    std::string s = std::to_string(n);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), '0');
    return s;
}

} // namespace caffe
