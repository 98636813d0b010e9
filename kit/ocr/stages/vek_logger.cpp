#include "vek_logger.h"

#include "base/Utf8.h"

#include <cstdio>
#include <new>

namespace {

bool known_severity(int s)
{
    return s == 120 || s == 140 || s == 160 || s == 180 || s == 192;
}

std::string hex(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(v));
    return b;
}

void ruler(std::ostream& out, const char* lead, int columns)
{
    out << lead;
    for (int c = 0; c < columns; ++c)
        out << char('0' + c % 10);
    out << '\n';
}

void row_number(std::ostream& out, int row)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d ", row);
    out << b;
}

} // namespace

int VekLogger::logging(int owner, int severity, int code, int verb, const std::string& text) noexcept
{
    try {
        if (severity < severity_filter || verb > verbosity)
            return 0;
        if (owner == 0)
            owner = vek::OWNER_API;
        if (severity_filter > 140)
            return callback(owner, severity, code, text);
        std::string wrapped = text;
        toXML(owner, severity, code, wrapped);
        return callback(owner, severity, code, wrapped);
    } catch (...) {
        return -1;
    }
}

int VekLogger::flushSS(int owner, int severity, int code) noexcept
{
    int result = 0;
    try {
        if (severity >= severity_filter)
            result = callback(owner, severity, code, text_stream.str());
    } catch (...) {
        result = -1;
    }
    text_stream.str(std::string());
    text_stream.clear();
    return result;
}

int VekLogger::setFilter(int severity, int dumpFlags, int verb) noexcept
{
    if (!known_severity(severity)) {
        logging(vek::OWNER_API, vek::SEV_ERROR, vek::CODE_INVALID_PARAMETERS, 1, "Invalid parameters: severity filter.");
        return 0;
    }
    if (verb < 1 || verb > 3) {
        logging(vek::OWNER_API, vek::SEV_ERROR, vek::CODE_INVALID_PARAMETERS, 1, "Invalid parameters: verbose level.");
        return 0;
    }
    severity_filter = severity;
    verbosity = verb;
    if (dumpFlags != 0)
        dump_flags = dumpFlags;
    text_stream.str(std::string());
    text_stream.clear();
    return 1;
}

void VekLogger::toXML(int owner, int severity, int code, std::string& text)
{
    switch (severity) {
    case 120: text = "<TRACE>" + text + "</TRACE>\n"; break;
    case 160: text = "<INFO>" + text + "</INFO>\n"; break;
    case 180: text = "<WARNING>" + text + "</WARNING>\n"; break;
    case 192:
        text = "<ERROR OWNER=\"" + hex(owner) + "\" CODE=\"" + hex(code) + "\">" + text + "</ERROR>\n";
        break;
    default: break;
    }
}

int VekLogger::preDefXML(char16_t c, char* out)
{
    const char* e = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : nullptr;
    if (!e)
        return 0;
    std::snprintf(out, 6, "%s", e);
    return 1;
}

int VekLogger::decode_utf8(const unsigned char* b, char16_t* out)
{
    if (b[0] < 0x80) {
        *out = b[0];
        return 1;
    }
    if (b[0] >= 0xC2 && b[0] < 0xE0) {
        if ((b[1] & 0xC0) != 0x80)
            return 0;
        *out = char16_t(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
        return 2;
    }
    if (b[0] >= 0xE0 && b[0] < 0xF0) {
        if ((b[1] & 0xC0) != 0x80 || (b[2] & 0xC0) != 0x80)
            return 0;
        unsigned v = ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
        if (v < 0x800)
            return 0;
        *out = char16_t(v);
        return 3;
    }
    return 0;
}

int VekLogger::logUnicode(const char16_t* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n] && n <= 1024)
        ++n;
    if (n > 1024)
        return -1;
    if (n == 0) {
        text_stream << '~';
        return 0;
    }
    std::string out;
    char b[8];
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i] == 1 ? u'|' : text[i] == 31 ? u'~' : text[i];
        if (preDefXML(c, b) || common::encode_utf8(wchar_t(c), b))
            out += b;
    }
    text_stream << out;
    return 0;
}

void VekLogger::printBitmap(const uint32_t* words, int rows, int widthBits)
{
    if (!words || rows < 0 || widthBits < 0)
        return;
    auto& out = text_stream;
    out << "<LOG_BITMAP Description=\"VekLogger.bitmap_log()\">\n";
    ruler(out, "   ", widthBits);
    int perRow = (widthBits + 31) / 32;
    for (int r = 0; r < rows; ++r) {
        row_number(out, r);
        for (int x = 0; x < widthBits; ++x)
            out << ((words[size_t(r) * perRow + x / 32] >> (31 - x % 32)) & 1 ? '*' : '.');
        out << '\n';
    }
    ruler(out, "   ", widthBits);
    out << "</LOG_BITMAP>\n";
    flushSS(0, vek::SEV_DUMP, 0);
}

void VekLogger::printBitmap(const unsigned char* bytes, int rows, int widthBits)
{
    if (!bytes || rows < 0 || widthBits < 0)
        return;
    auto& out = text_stream;
    out << "<LOG_BITMAP_BYTE Description=\"Print the VEK internal bitmap(per bit).\">\n";
    int perRow = 4 * ((widthBits + 31) / 32);
    int lastBits = widthBits % 32 == 0 ? 8 : widthBits % 32 - 24;
    if (lastBits < 0)
        lastBits = 0;
    int shown = perRow == 0 ? 0 : (perRow - 1) * 8 + lastBits;
    ruler(out, "   ", shown);
    for (int r = 0; r < rows; ++r) {
        row_number(out, r);
        const unsigned char* row = bytes + size_t(r) * perRow;
        for (int i = 0; i < perRow; ++i) {
            int bits = i + 1 < perRow ? 8 : lastBits;
            for (int b = 0; b < bits; ++b)
                out << ((row[i] >> (7 - b)) & 1 ? '*' : '.');
        }
        out << '\n';
    }
    ruler(out, "   ", shown);
    out << "</LOG_BITMAP_BYTE>\n";
    flushSS(0, vek::SEV_DUMP, 0);
}

void VekLogger::printBitmap(const unsigned char* bytes, int x0, int x1, int y0, int y1, int bytesPerRow)
{
    if (!bytes || x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || bytesPerRow < (x1 + 7) / 8)
        return;
    auto& out = text_stream;
    out << "<LOG_BITMAP_BYTE Description=\"Print the rectangle inside the VEK internal bitmap(per bit).\">\n";
    ruler(out, "     ", x1 - x0);
    for (int r = y0; r < y1; ++r) {
        row_number(out, r);
        const unsigned char* row = bytes + size_t(r) * bytesPerRow;
        for (int x = x0; x < x1; ++x)
            out << ((row[x / 8] >> (7 - x % 8)) & 1 ? '*' : '.');
        out << '\n';
    }
    ruler(out, "   ", x1 - x0);
    out << "</LOG_BITMAP_BYTE>\n";
    flushSS(0, vek::SEV_DUMP, 0);
}

std::shared_ptr<VekLogger> VekLogger_from_functor_4::clone() const
{
    return std::make_shared<VekLogger_from_functor_4>(function, context, severity_filter, dump_flags, verbosity);
}

int VekLogger_from_functor_4::callback(int owner, int severity, int code, const std::string&)
{
    return function ? function(context, owner, severity, code) : 0;
}

std::shared_ptr<VekLogger> VekLogger_from_functor_5::clone() const
{
    return std::make_shared<VekLogger_from_functor_5>(function, context, severity_filter, dump_flags, verbosity);
}

int VekLogger_from_functor_5::callback(int owner, int severity, int code, const std::string& text)
{
    return function ? function(context, owner, severity, code, text.c_str()) : 0;
}

std::shared_ptr<VekLogger> VekLoggerFomrString::clone() const
{
    return std::make_shared<VekLoggerFomrString>(severity_filter, dump_flags, verbosity);
}

int VekLoggerFomrString::callback(int owner, int severity, int code, const std::string& text)
{
    accumulated += "owner : " + std::to_string(owner) + ", severity : " + std::to_string(severity) +
                   ", code : " + std::to_string(code) + text;
    return 0;
}

VekError::VekError(vek_status4_t callback, void* context)
    : log(std::make_shared<VekLogger_from_functor_4>(callback, context, 192, 0, 2))
{
}

int errorpath(const VekError* error, int owner, int severity, int code)
{
    if (!error)
        return 0;
    char text[64];
    std::snprintf(text, sizeof text, "Internal Error: 0x%04x,%d,0x%04x", unsigned(owner), severity, unsigned(code));
    return error->logging(owner, severity, code, text);
}

int errorpath(const VekError* error, int owner, int severity, int code, const std::string& text)
{
    return error ? error->logging(owner, severity, code, text) : 0;
}

std::unique_ptr<VekError> make_error_from_logger(const VekLogger& logger) noexcept
{
    try {
        auto cloned = logger.clone();
        if (!cloned)
            return nullptr;
        return std::make_unique<VekError>(std::move(cloned));
    } catch (...) {
        return nullptr;
    }
}
