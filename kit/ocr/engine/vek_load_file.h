// The kit's own tools' loading of an OCR dictionary from its file (beside the public C interface,
// whose callbacks may serve other bytes than the file's).
#pragma once

#include "quneocr.h"

// As vekE_load_ocr, for callbacks that serve the very bytes of the file at `path`: the bytes
// compared with the check file beside it are then those the decoded form beside it was made
// from, and are read and summed once, not once more through the callbacks. Without a check file
// the decoded form is matched as vekE_load_ocr matches it.
extern "C" stt_ocrenv* vekE_load_ocr_file(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                                         VekLogger* logger);
