#include "ocr_resources.h"
#include "quneocr.h"
#include "vek_export.h"

#include "base/resource_paths.h"
#include "text/AllFontMetrics.h"

#include <new>
#include <string>

namespace {

void info(const VekError& e, const std::string& text) { e.logging(vek::OWNER_API, vek::SEV_INFO, 0, text); }

// The font-metrics files are sought next to the dictionary unless a folder was set before.
void offer_font_folder(const char* path)
{
    try {
        auto folder = common::string_to_path(std::string(path ? path : "")).parent_path();
        common::AllFontMetrics::setResourcesFallbackFolder(folder);
    } catch (...) {
    }
}

} // namespace

VEK_EXPORT stt_ocrenv* vekE_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read, VekLogger* logger)
{
    if (!logger)
        return nullptr;
    try {
        auto handle = std::make_unique<stt_ocrenv>();
        auto error = make_error_from_logger(*logger);
        if (!error) {
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger.");
            return nullptr;
        }
        handle->error = std::move(error);
        info(*handle->error, "Start to load OCR resources into OCR environment: ");
        info(*handle->error, path ? path : "");
        handle->nn = nn_init(handle->error.get(), path, open, close, read);
        if (!handle->nn) {
            handle->error->logging(vek::OWNER_API, vek::SEV_ERROR, 776, "Fail to load OCR resources.");
            return nullptr;
        }
        info(*handle->error, "Finish to load OCR resources into OCR environment.");
        offer_font_folder(path);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT stt_ocrenv* vekD_load_ocr(const char* path, vek_open_cb open, vek_close_cb close, vek_read_cb read,
                                     vek_status_cb status, void* context)
{
    try {
        auto handle = std::make_unique<stt_ocrenv>();
        try {
            handle->error = std::make_shared<VekError>(status, context);
        } catch (const std::bad_alloc&) {
            if (status)
                status(context, vek::OWNER_API, vek::SEV_ERROR, 771);
            return nullptr;
        }
        handle->nn = nn_init(handle->error.get(), path, open, close, read);
        if (!handle->nn)
            return nullptr;
        offer_font_folder(path);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int vekD_destroy_ocr(stt_ocrenv* ocr)
{
    if (!ocr)
        return -3;
    try {
        if (ocr->error)
            info(*ocr->error, "Start to delete OCR environment.");
        int status = nn_exit(ocr->nn);
        ocr->nn = nullptr;
        if (ocr->error) {
            if (status < 0)
                ocr->error->logging(vek::OWNER_API, vek::SEV_ERROR, 777, "Fail to delete OCR environment.");
            else
                info(*ocr->error, "Finish to delete OCR environment.");
        }
        delete ocr;
        return status;
    } catch (...) {
        return -1;
    }
}
