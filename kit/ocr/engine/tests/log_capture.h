// Collects the records a logger delivers, for tests.
#pragma once

#include "vek_logger.h"

#include <memory>
#include <string>
#include <vector>

struct LogRecord {
    int owner, severity, code;
    std::string text;
};

struct LogCapture {
    std::vector<LogRecord> records;
    static int deliver(void* ctx, int owner, int severity, int code, const char* text)
    {
        static_cast<LogCapture*>(ctx)->records.push_back({owner, severity, code, text ? text : ""});
        return 0;
    }
    std::shared_ptr<VekLogger> logger(int filter = 120)
    {
        return std::make_shared<VekLogger_from_functor_5>(&LogCapture::deliver, this, filter, 0, 3);
    }
    bool has(int code, const std::string& fragment = {}) const
    {
        for (const auto& r : records)
            if (r.code == code && r.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }
};
