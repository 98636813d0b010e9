#include "visualizer/Microphone.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

namespace visualizer {

int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Microphone::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Sink sink;
    std::string source;
    int rate = 48000, channels = 2;
    std::mutex mutex;
    std::condition_variable cv;
    pa_context_state_t contextState = PA_CONTEXT_UNCONNECTED;
    pa_stream_state_t streamState = PA_STREAM_UNCONNECTED;
    bool running = false;
    // The stream is continuous (holes come as silence), so its samples lie on one line in time:
    // each was taken before it arrived, and the earliest arrival bounds the line best. Blocks
    // stamped "now less their length" would crowd together when a source delivers in bursts
    // (seconds at once) and put the sound out of step with the pictures.
    int64_t framesRead = 0;
    int64_t startMicros = INT64_MAX; // the time of the stream's first sample

    ~Impl() { teardown(); }

    // `waiting` frames beyond those read have arrived by now.
    void bound(int64_t waiting)
    {
        startMicros = std::min(startMicros, monotonicMicros() - (framesRead + waiting) * 1000000 / rate);
    }
    int64_t blockTime(int64_t frames)
    {
        bound(frames);
        const int64_t at = startMicros + framesRead * 1000000 / rate;
        framesRead += frames;
        return at;
    }

    static void onContext(pa_context* c, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        {
            std::lock_guard lock(me->mutex);
            me->contextState = pa_context_get_state(c);
        }
        me->cv.notify_all();
    }
    static void onStream(pa_stream* s, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        {
            std::lock_guard lock(me->mutex);
            me->streamState = pa_stream_get_state(s);
        }
        me->cv.notify_all();
    }
    static void onRead(pa_stream* s, size_t, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        // All that is waiting was taken before now: bound the line by it before stamping any.
        const size_t waiting = pa_stream_readable_size(s);
        if (waiting != size_t(-1))
            me->bound(int64_t(waiting / (sizeof(int16_t) * size_t(me->channels))));
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t frameBytes = sizeof(int16_t) * size_t(me->channels);
            const size_t frames = bytes / frameBytes;
            if (frames > 0 && me->sink) {
                auto samples = std::make_shared<std::vector<int16_t>>(frames * size_t(me->channels), int16_t(0));
                if (data) // a hole in the stream is silence
                    std::memcpy(samples->data(), data, frames * frameBytes);
                        me->sink(samples, me->channels, me->rate, me->blockTime(int64_t(frames)));
            }
            pa_stream_drop(s);
        }
    }

    bool open(std::chrono::milliseconds bound, std::string& error)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop) {
            error = "The sound system could not be started.";
            return false;
        }
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Solvik Visual microphone");
        if (!context) {
            error = "The sound system could not be started.";
            return false;
        }
        pa_context_set_state_callback(context, &Impl::onContext, this);
        // Never start a sound server of our own: a missing one means a recording without sound.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop) < 0) {
            error = "No sound server is running: the recording has no sound.";
            return false;
        }
        {
            std::unique_lock lock(mutex);
            cv.wait_for(lock, bound, [&] { return contextState == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState); });
            if (contextState != PA_CONTEXT_READY) {
                error = "No sound server is running: the recording has no sound.";
                return false;
            }
        }
        pa_threaded_mainloop_lock(loop);
        pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(rate), uint8_t(channels)};
        stream = pa_stream_new(context, "microphone", &spec, nullptr);
        bool ok = stream != nullptr;
        if (ok) {
            pa_stream_set_state_callback(stream, &Impl::onStream, this);
            pa_stream_set_read_callback(stream, &Impl::onRead, this);
            // Blocks of about 20 ms keep sound and pictures close together.
            const uint32_t fragment = uint32_t(rate / 50) * uint32_t(channels) * 2;
            pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), fragment};
            ok = pa_stream_connect_record(stream, source.empty() ? nullptr : source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0;
        }
        pa_threaded_mainloop_unlock(loop);
        if (!ok) {
            error = "The microphone could not be opened: the recording has no sound.";
            return false;
        }
        std::unique_lock lock(mutex);
        cv.wait_for(lock, bound, [&] { return streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState); });
        if (streamState != PA_STREAM_READY) {
            error = "No microphone is available: the recording has no sound.";
            return false;
        }
        running = true;
        return true;
    }

    void teardown()
    {
        if (loop && stream) {
            pa_threaded_mainloop_lock(loop);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
            pa_threaded_mainloop_unlock(loop);
        }
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        running = false;
    }
};

Microphone::Microphone() = default;
Microphone::~Microphone() { stop(); }

bool Microphone::start(Sink sink, int sampleRate, int channels, std::chrono::milliseconds bound)
{
    stop();
    error_.clear();
    if (sampleRate <= 0 || channels < 1 || channels > 2) {
        error_ = "The microphone format is not valid.";
        return false;
    }
    d = std::make_unique<Impl>();
    d->sink = std::move(sink);
    d->source = source_;
    d->rate = sampleRate;
    d->channels = channels;
    if (!d->open(bound, error_)) {
        d.reset();
        return false;
    }
    return true;
}

void Microphone::stop() { d.reset(); }

bool Microphone::running() const { return d && d->running; }

} // namespace visualizer
