// The engine's logger and error context. Every engine function reports through a VekError,
// which holds one shared logger; the logger filters by severity and verbosity, optionally
// wraps a record in an XML-like tag, and hands it to the caller's callback.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace vek {

// Owners of the engine's messages.
constexpr int OWNER_API = 0x1800;
constexpr int OWNER_SHAPES = 0x1A00;
constexpr int OWNER_TEMPLATES = 0x1A40;
constexpr int OWNER_LAYOUT = 0x1AA0;
constexpr int OWNER_ASIAN = 0x1AC0;

// Severities.
constexpr int SEV_TRACE = 120;
constexpr int SEV_DUMP = 140;
constexpr int SEV_INFO = 160;
constexpr int SEV_WARNING = 180;
constexpr int SEV_ERROR = 192;

constexpr int CODE_INVALID_PARAMETERS = 0x400;

} // namespace vek

using vek_status4_t = int (*)(void* context, int owner, int severity, int code);
using vek_status5_t = int (*)(void* context, int owner, int severity, int code, const char* text);

class VekLogger {
public:
    VekLogger(int severityFilter, int dumpFlags, int verbosity)
        : severity_filter(severityFilter), dump_flags(dumpFlags), verbosity(verbosity)
    {
    }
    virtual ~VekLogger() = default;
    VekLogger(const VekLogger&) = delete;
    VekLogger& operator=(const VekLogger&) = delete;

    virtual std::shared_ptr<VekLogger> clone() const = 0;
    virtual std::string get_last_line() const { return {}; }
    virtual int callback(int owner, int severity, int code, const std::string& text) = 0;

    int logging(int owner, int severity, int code, int verbosity, const std::string& text) noexcept;
    int flushSS(int owner, int severity, int code) noexcept;
    int setFilter(int severity, int dumpFlags, int verbosity) noexcept;
    static void toXML(int owner, int severity, int code, std::string& text);
    int logUnicode(const char16_t* text);
    static int preDefXML(char16_t c, char* out);
    static int decode_utf8(const unsigned char* bytes, char16_t* out);

    // Bitmap dumps into the text stream, flushed with owner 0, severity 140, code 0.
    void printBitmap(const uint32_t* words, int rows, int widthBits);
    void printBitmap(const unsigned char* bytes, int rows, int widthBits);
    void printBitmap(const unsigned char* bytes, int x0, int x1, int y0, int y1, int bytesPerRow);

    int severityFilter() const { return severity_filter; }
    int dumpFlags() const { return dump_flags; }
    int verbosityLevel() const { return verbosity; }
    std::ostringstream& stream() { return text_stream; }

protected:
    int severity_filter;
    int dump_flags;
    int verbosity;
    std::ostringstream text_stream;
};

// Forwards errors only, without their text.
class VekLogger_from_functor_4 final : public VekLogger {
public:
    VekLogger_from_functor_4(vek_status4_t cb, void* ctx, int severityFilter, int dumpFlags, int verbosity)
        : VekLogger(severityFilter, dumpFlags, verbosity), context(ctx), function(cb)
    {
    }
    std::shared_ptr<VekLogger> clone() const override;
    int callback(int owner, int severity, int code, const std::string& text) override;

private:
    void* context;
    vek_status4_t function;
};

class VekLogger_from_functor_5 final : public VekLogger {
public:
    VekLogger_from_functor_5(vek_status5_t cb, void* ctx, int severityFilter, int dumpFlags, int verbosity)
        : VekLogger(severityFilter, dumpFlags, verbosity), context(ctx), function(cb)
    {
    }
    std::shared_ptr<VekLogger> clone() const override;
    int callback(int owner, int severity, int code, const std::string& text) override;
    void setCallback(vek_status5_t cb) { function = cb; }
    void setContext(void* ctx) { context = ctx; }

private:
    void* context;
    vek_status5_t function;
};

// Collects every record in one text; tests and diagnostics read it back.
class VekLoggerFomrString final : public VekLogger {
public:
    VekLoggerFomrString(int severityFilter, int dumpFlags, int verbosity) : VekLogger(severityFilter, dumpFlags, verbosity) {}
    std::shared_ptr<VekLogger> clone() const override;
    std::string get_last_line() const override { return accumulated; }
    int callback(int owner, int severity, int code, const std::string& text) override;

private:
    std::string accumulated;
};

class VekError {
public:
    VekError() = default;
    VekError(vek_status4_t callback, void* context);
    explicit VekError(std::shared_ptr<VekLogger> logger) : log(std::move(logger)) {}

    VekLogger* logger() const { return log.get(); }
    const std::shared_ptr<VekLogger>& shared() const { return log; }
    int logging(int owner, int severity, int code, const std::string& text) const
    {
        return log ? log->logging(owner, severity, code, 1, text) : 0;
    }

private:
    std::shared_ptr<VekLogger> log;
};

// "Internal Error: 0x%04x,%d,0x%04x" through the context's logger; 0 without a context.
int errorpath(const VekError* error, int owner, int severity, int code);
int errorpath(const VekError* error, int owner, int severity, int code, const std::string& text);

// Makes an error context around a caller's logger (its clone); null when that fails.
std::unique_ptr<VekError> make_error_from_logger(const VekLogger& logger) noexcept;
