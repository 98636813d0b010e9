// The audio queue player of a stream set: plays 16-bit PCM through PulseAudio, or into a silent
// sink when there is no sound server, drawing what it plays from a pool of 80 nodes of 4096
// bytes that move between a free list and a work list (each under its own mutex). Whenever the
// output has consumed a buffer, the player refills it from the first node of the work list, or
// with silence when that list is empty, and gives the node back to the free list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace preview {

struct JuxCustomQueueNode {
    std::vector<uint8_t> data; // 4096 bytes, zero-filled
    uint64_t size = 0;         // valid bytes, 0 when empty
    JuxCustomQueueNode* next = nullptr;
};

struct JuxCustomQueue {
    int32_t size = 0;
    int32_t type = 0; // 1 free list, 0 work list
    JuxCustomQueueNode* front = nullptr;
    JuxCustomQueueNode* rear = nullptr;
};

class JuxCustomQueueProcess {
public:
    static constexpr int kNodes = 80;
    static constexpr int kNodeBytes = 4096;

    JuxCustomQueueProcess();
    ~JuxCustomQueueProcess();
    JuxCustomQueueProcess(const JuxCustomQueueProcess&) = delete;
    JuxCustomQueueProcess& operator=(const JuxCustomQueueProcess&) = delete;

    // The free list hands out first the node returned last; the work list is first in, first out.
    void enqueueNode(JuxCustomQueue* queue, JuxCustomQueueNode* node);
    JuxCustomQueueNode* dequeueNode(JuxCustomQueue* queue);
    // Producer side: copies up to 4096 bytes of PCM into a free node and appends it to the work
    // list. False when no node is free (the sound is dropped, the pool never grows).
    bool appendPcm(const uint8_t* data, size_t bytes);

    JuxCustomQueue* freeQueue() { return &free_; }
    JuxCustomQueue* workQueue() { return &work_; }
    int32_t freeCount();
    int32_t workCount();

private:
    std::mutex freeQueueMutex_;
    std::mutex workQueueMutex_;
    JuxCustomQueue free_{0, 1, nullptr, nullptr};
    JuxCustomQueue work_{0, 0, nullptr, nullptr};
    std::vector<std::unique_ptr<JuxCustomQueueNode>> nodes_;
};

struct AudioStreamDescription {
    double sampleRate = 48000.0;
    uint32_t formatFlags = 12; // signed integer, packed
    uint32_t bytesPerPacket = 4;
    uint32_t framesPerPacket = 1;
    uint32_t bytesPerFrame = 4;
    uint32_t channelsPerFrame = 2;
    uint32_t bitsPerChannel = 16;
};

enum class AudioSink { Auto, Silent };

class AudioOutput; // PulseAudio stream or silent sink

class JuxAudioQueuePlayer {
public:
    // One player per stream set (1 to 4), made on first use and kept for the program's life.
    static JuxAudioQueuePlayer& getInstance(int set = 1);

    // Sets the format and buffer size and creates the output; false when it cannot be made.
    bool configureAudioPlayerWithAudioFormat(const AudioStreamDescription& format, int32_t bufferSize,
                                             AudioSink sink = AudioSink::Auto);
    void startAudioPlayer();
    void pauseAudioPlayer();
    void resumeAudioPlayer();
    void stopAudioPlayer();
    void freeAudioPlayer();

    bool isRunning() const { return isRunning_; }
    bool isInitFinish() const { return isInitFinish_; }
    bool usesSoundServer() const;
    int32_t audioBufferSize() const { return bufferSize_; }
    JuxCustomQueueProcess& audioBufferQueue() { return pool_; }
    const std::string& lastMessage() const { return lastMessage_; }

    // Refills one output buffer (called by the output whenever it consumed one).
    void receiveAudioDataWithAudioQueueBuffer(std::vector<uint8_t>& buffer);
    // Called by the output when its running state changes.
    void runningChanged(bool running);

    static int32_t computeRecordBufferSizeFrom(const AudioStreamDescription& format, float seconds,
                                               uint32_t maxOutputPacketSize = 0);

    explicit JuxAudioQueuePlayer(int set);
    ~JuxAudioQueuePlayer();

private:
    void log(const std::string& message);

    int set_;
    JuxCustomQueueProcess pool_;
    AudioStreamDescription format_;
    int32_t bufferSize_ = 0;
    std::atomic<bool> isRunning_{false};
    std::atomic<bool> isInitFinish_{false};
    std::unique_ptr<AudioOutput> output_;
    std::mutex outputMutex_;
    std::string lastMessage_;
};

} // namespace preview
