#include "preview/AudioQueuePlayer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

namespace preview {

// ---- buffer pool ----

JuxCustomQueueProcess::JuxCustomQueueProcess()
{
    for (int i = 0; i < kNodes; ++i) {
        auto node = std::make_unique<JuxCustomQueueNode>();
        node->data.assign(kNodeBytes, 0);
        enqueueNode(&free_, node.get());
        nodes_.push_back(std::move(node));
    }
}

JuxCustomQueueProcess::~JuxCustomQueueProcess() = default;

void JuxCustomQueueProcess::enqueueNode(JuxCustomQueue* q, JuxCustomQueueNode* node)
{
    if (!q || !node)
        return;
    node->next = nullptr;
    if (q->type == 1) {
        std::lock_guard lock(freeQueueMutex_);
        node->next = q->front;
        q->front = node;
        if (!q->rear)
            q->rear = node;
        ++q->size;
    } else if (q->type == 0) {
        std::lock_guard lock(workQueueMutex_);
        if (q->front)
            q->rear->next = node;
        else
            q->front = node;
        q->rear = node;
        ++q->size;
    }
}

JuxCustomQueueNode* JuxCustomQueueProcess::dequeueNode(JuxCustomQueue* q)
{
    if (!q)
        return nullptr;
    std::lock_guard lock(q->type == 0 ? workQueueMutex_ : freeQueueMutex_);
    JuxCustomQueueNode* node = q->front;
    if (!node)
        return nullptr;
    q->front = node->next;
    if (!q->front)
        q->rear = nullptr;
    --q->size;
    node->next = nullptr;
    return node;
}

bool JuxCustomQueueProcess::appendPcm(const uint8_t* data, size_t bytes)
{
    JuxCustomQueueNode* node = dequeueNode(&free_);
    if (!node)
        return false;
    node->size = std::min<size_t>(bytes, kNodeBytes);
    std::memcpy(node->data.data(), data, node->size);
    enqueueNode(&work_, node);
    return true;
}

int32_t JuxCustomQueueProcess::freeCount()
{
    std::lock_guard lock(freeQueueMutex_);
    return free_.size;
}

int32_t JuxCustomQueueProcess::workCount()
{
    std::lock_guard lock(workQueueMutex_);
    return work_.size;
}

// ---- outputs ----

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual bool start() = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool stop() = 0;
    virtual bool soundServer() const = 0;
};

namespace {

// Consumes buffers at the pace the sound would play, and discards them.
class SilentOutput final : public AudioOutput {
public:
    SilentOutput(JuxAudioQueuePlayer& player, std::chrono::microseconds period) : player_(player), period_(period) {}
    ~SilentOutput() override { stop(); }
    bool start() override
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable())
            return true;
        stopping_ = false;
        paused_ = false;
        thread_ = std::thread([this] { run(); });
        player_.runningChanged(true);
        return true;
    }
    bool pause() override { return setPaused(true); }
    bool resume() override { return setPaused(false); }
    bool stop() override
    {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                return true;
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        player_.runningChanged(false);
        return true;
    }
    bool soundServer() const override { return false; }

private:
    bool setPaused(bool p)
    {
        {
            std::lock_guard lock(mutex_);
            paused_ = p;
        }
        wake_.notify_all();
        player_.runningChanged(!p);
        return true;
    }
    void run()
    {
        std::vector<uint8_t> buffer;
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The pace of playback, not a synchronisation: stop and pause wake it at once.
            wake_.wait_for(lock, period_, [&] { return stopping_; });
            if (stopping_)
                break;
            if (paused_)
                continue;
            lock.unlock();
            player_.receiveAudioDataWithAudioQueueBuffer(buffer);
            lock.lock();
        }
    }

    JuxAudioQueuePlayer& player_;
    std::chrono::microseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false, paused_ = false;
    std::thread thread_;
};

class PulseOutput final : public AudioOutput {
public:
    PulseOutput(JuxAudioQueuePlayer& player, const AudioStreamDescription& f) : player_(player), format_(f) {}
    ~PulseOutput() override { teardown(); }

    // Connects to the sound server within a bound; false when there is none.
    bool connect(std::chrono::milliseconds bound)
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Solvik Visual");
        if (!context_)
            return false;
        pa_context_set_state_callback(context_, &PulseOutput::contextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa_threaded_mainloop_start(loop_) < 0)
            return false;
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, bound, [&] { return contextState_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState_); });
        return contextState_ == PA_CONTEXT_READY;
    }
    bool start() override
    {
        pa_threaded_mainloop_lock(loop_);
        bool ok = true;
        if (!stream_) {
            pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(format_.sampleRate), uint8_t(format_.channelsPerFrame)};
            stream_ = pa_stream_new(context_, "camera sound", &spec, nullptr);
            ok = stream_ != nullptr;
            if (ok) {
                pa_stream_set_write_callback(stream_, &PulseOutput::writeRequest, this);
                const uint32_t size = uint32_t(player_.audioBufferSize());
                pa_buffer_attr attr{size * 3, size * 3, size, uint32_t(-1), uint32_t(-1)};
                ok = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0;
            }
        } else {
            cork(false);
        }
        pa_threaded_mainloop_unlock(loop_);
        if (ok)
            player_.runningChanged(true);
        return ok;
    }
    bool pause() override { return corkLocked(true); }
    bool resume() override { return corkLocked(false); }
    bool stop() override
    {
        if (!loop_)
            return false;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        player_.runningChanged(false);
        return true;
    }
    bool soundServer() const override { return true; }

private:
    static void contextState(pa_context* c, void* self)
    {
        auto* me = static_cast<PulseOutput*>(self);
        {
            std::lock_guard lock(me->mutex_);
            me->contextState_ = pa_context_get_state(c);
        }
        me->cv_.notify_all();
    }
    static void writeRequest(pa_stream* s, size_t nbytes, void* self)
    {
        auto* me = static_cast<PulseOutput*>(self);
        while (nbytes > 0) {
            me->player_.receiveAudioDataWithAudioQueueBuffer(me->buffer_);
            if (me->buffer_.empty() || pa_stream_write(s, me->buffer_.data(), me->buffer_.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0)
                break;
            nbytes -= std::min(nbytes, me->buffer_.size());
        }
    }
    bool corkLocked(bool on)
    {
        if (!loop_ || !stream_)
            return false;
        pa_threaded_mainloop_lock(loop_);
        cork(on);
        pa_threaded_mainloop_unlock(loop_);
        player_.runningChanged(!on);
        return true;
    }
    void cork(bool on)
    {
        if (pa_operation* op = pa_stream_cork(stream_, on ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
    void teardown()
    {
        if (loop_)
            stop();
        if (loop_)
            pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    JuxAudioQueuePlayer& player_;
    AudioStreamDescription format_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::mutex mutex_;
    std::condition_variable cv_;
    pa_context_state_t contextState_ = PA_CONTEXT_UNCONNECTED;
};

} // namespace

// ---- player ----

JuxAudioQueuePlayer& JuxAudioQueuePlayer::getInstance(int set)
{
    static std::array<std::once_flag, 4> once;
    static std::array<JuxAudioQueuePlayer*, 4> players{};
    const size_t i = size_t(std::clamp(set, 1, 4) - 1);
    // Made once per set and kept for the program's life, as the sound output outlives windows.
    std::call_once(once[i], [&] { players[i] = new JuxAudioQueuePlayer(int(i) + 1); });
    return *players[i];
}

JuxAudioQueuePlayer::JuxAudioQueuePlayer(int set) : set_(set) {}

JuxAudioQueuePlayer::~JuxAudioQueuePlayer() { freeAudioPlayer(); }

void JuxAudioQueuePlayer::log(const std::string& message)
{
    lastMessage_ = message;
    std::fprintf(stderr, "%s\n", message.c_str());
}

bool JuxAudioQueuePlayer::usesSoundServer() const { return output_ && output_->soundServer(); }

bool JuxAudioQueuePlayer::configureAudioPlayerWithAudioFormat(const AudioStreamDescription& format, int32_t bufferSize,
                                                              AudioSink sink)
{
    std::lock_guard lock(outputMutex_);
    if (output_) {
        output_->stop(); // a new configuration replaces the old output instead of leaking it
        output_.reset();
    }
    format_ = format;
    bufferSize_ = bufferSize;
    if (bufferSize <= 0 || format.bytesPerFrame == 0 || format.sampleRate <= 0) {
        log("Audio Player: audio queue new output failed status:-50 ");
        isInitFinish_ = false;
        return false;
    }
    if (sink == AudioSink::Auto) {
        auto pulse = std::make_unique<PulseOutput>(*this, format);
        if (pulse->connect(std::chrono::milliseconds(1500)))
            output_ = std::move(pulse);
    }
    if (!output_) {
        const auto period = std::chrono::microseconds(int64_t(1e6 * bufferSize / (format.sampleRate * format.bytesPerFrame)));
        output_ = std::make_unique<SilentOutput>(*this, period);
        if (sink == AudioSink::Auto)
            log("Audio Player: no sound server, playing into a silent sink");
    }
    isInitFinish_ = true;
    return true;
}

void JuxAudioQueuePlayer::startAudioPlayer()
{
    if (isRunning_) {
        log("Audio Player: the player is running !");
        return;
    }
    if (!isInitFinish_) {
        log("Audio Player: start audio player failed, not init !");
        return;
    }
    std::lock_guard lock(outputMutex_);
    if (output_ && output_->start())
        log("Audio Player: Audio Queue Start successful");
    else
        log("Audio Player: Audio Queue Start failed status:-1 ");
}

void JuxAudioQueuePlayer::pauseAudioPlayer()
{
    if (!isRunning_) {
        log("Audio Player: audio player is not running !");
        return;
    }
    std::lock_guard lock(outputMutex_);
    if (output_ && output_->pause()) {
        log("Audio Player: Audio Queue pause successful");
        isRunning_ = false;
    } else {
        log("Audio Player: Audio Queue pause failed status:-1 ");
    }
}

void JuxAudioQueuePlayer::resumeAudioPlayer()
{
    if (isRunning_) {
        log("Audio Player: audio player is running !");
        return;
    }
    std::lock_guard lock(outputMutex_);
    if (output_ && output_->resume())
        log("Audio Player: Audio Queue resume successful");
    else
        log("Audio Player: Audio Queue resume failed status:-1 ");
}

void JuxAudioQueuePlayer::stopAudioPlayer()
{
    if (!isRunning_) {
        log("Audio Player: Stop recorder repeat ");
        return;
    }
    std::lock_guard lock(outputMutex_);
    if (!output_)
        log("Audio Player: stop Audio Queue failed, the queue is nil.");
    else if (output_->stop())
        log("Audio Player: stop Audio Queue success.");
    else
        log("Audio Player: stop Audio Queue failed.");
}

void JuxAudioQueuePlayer::freeAudioPlayer()
{
    if (isRunning_)
        stopAudioPlayer();
    std::lock_guard lock(outputMutex_);
    if (!output_) {
        log("Audio Player: free Audio Queue failed, the queue is nil.");
        return;
    }
    output_.reset();
    isInitFinish_ = false;
    log("Audio Player: free AudioQueue successful.");
}

void JuxAudioQueuePlayer::runningChanged(bool running)
{
    isRunning_ = running;
    std::fprintf(stderr, "The audio queue work state: %d\n", running ? 1 : 0);
}

void JuxAudioQueuePlayer::receiveAudioDataWithAudioQueueBuffer(std::vector<uint8_t>& buffer)
{
    JuxCustomQueueNode* node = pool_.dequeueNode(pool_.workQueue());
    if (node && node->size > 0) {
        buffer.assign(node->data.begin(), node->data.begin() + std::ptrdiff_t(node->size));
    } else {
        buffer.assign(size_t(std::max(bufferSize_, 0)), 0);
    }
    if (node) {
        node->size = 0;
        pool_.enqueueNode(pool_.freeQueue(), node);
    }
}

int32_t JuxAudioQueuePlayer::computeRecordBufferSizeFrom(const AudioStreamDescription& f, float seconds,
                                                         uint32_t maxOutputPacketSize)
{
    const int32_t frames = int32_t(std::ceil(double(seconds) * f.sampleRate)); // seconds as 32-bit float
    if (f.bytesPerFrame)
        return frames * int32_t(f.bytesPerFrame);
    const uint32_t maxPacket = f.bytesPerPacket ? f.bytesPerPacket : maxOutputPacketSize;
    uint32_t packets = f.framesPerPacket ? uint32_t(frames) / f.framesPerPacket : uint32_t(frames);
    if (packets == 0)
        packets = 1;
    return int32_t(packets * maxPacket);
}

} // namespace preview
