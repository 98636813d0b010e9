// The buffered reader of the OCR dictionary container. The engine never opens its resource
// files itself: the caller passes open, close and read callbacks, and every byte of a
// container goes through one of these readers, section after section.
#pragma once

#include <cstdint>
#include <memory>

class VekError;

using cb_open_t = void* (*)(const char* name);
using cb_close_t = int (*)(void* handle);
using cb_read_t = int (*)(void* handle, void* buffer, int count);

constexpr int NN_FILE_BUFFER = 32000;

struct stt_file {
    int16_t pos = 0;
    int16_t filled = 0;
    void* handle = nullptr;
    unsigned char buf[NN_FILE_BUFFER];
};

// Makes the reader (owned by `out`) and opens the name; null when the open callback fails.
stt_file* nnfbopen(const VekError* error, const char* name, cb_open_t open, std::shared_ptr<stt_file>& out);
// Buffered read of heads and small records: the length, or -1.
int nnfbread(stt_file* file, void* destination, int length, cb_read_t read);
// Read of large blocks straight into the destination past the buffer: the length, or -1.
int nnfbrea2(stt_file* file, void* destination, int length, cb_read_t read);
void nnfbclos(stt_file* file, cb_close_t close);
inline void* nnfbfile(stt_file* file) { return file->handle; }
