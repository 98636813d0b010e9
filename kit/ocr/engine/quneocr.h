/* The OCR engine module's exported interface (libquneocr.so). Status results: 0 success,
 * 1 stopped by the status callback, -1 internal failure, -3 missing or refused argument,
 * -4 caller's buffer too small, -10 no font-metrics catalogue. */
#pragma once

#ifdef __cplusplus
#include <cstdint>
class VekLogger;
struct stt_ocrenv;
extern "C" {
#else
#include <stdint.h>
typedef struct VekLogger VekLogger;
typedef struct stt_ocrenv stt_ocrenv;
#endif

typedef int (*vek_status_cb)(void* context, int owner, int severity, int code);
typedef int (*vek_log_cb)(void* context, int owner, int severity, int code, const char* text);
typedef void* (*vek_open_cb)(const char* name);
typedef int (*vek_close_cb)(void* handle);
typedef int (*vek_read_cb)(void* handle, void* buffer, int count);

/* Logger */
VekLogger* vekE_logger_create(vek_log_cb callback, void* context);
int vekE_logger_set_callback(VekLogger* logger, vek_log_cb callback);
int vekE_logger_set_handle(VekLogger* logger, void* context);
int vekE_logger_set_level(VekLogger* logger, int64_t severity);
void vekE_logger_destroy(VekLogger* logger);

/* OCR dictionary container */
stt_ocrenv* vekE_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read, VekLogger* logger);
stt_ocrenv* vekD_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                          vek_status_cb status, void* context);
int vekD_destroy_ocr(stt_ocrenv* ocr);

#ifdef __cplusplus
}
#endif
