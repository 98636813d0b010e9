// The engine's messages as qune-ocr tells them, and the seconds of each step of a reading.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qune_ocr {

constexpr int SEVERITY_ERROR = 192, SEVERITY_WARNING = 180, SEVERITY_INFO = 160;
constexpr int OWNER_FORMATTING = 0x1AA0, CODE_FONT_METRICS = 0x620; // the formatter's "font metrics unusable"
constexpr int OWNER_API = 0x1800, CODE_SHAPES_FAILED = 1106;          // "Fail to load shape dictionary."
constexpr int OWNER_REREADING = 0x1AA0, CODE_REPLACED = 2090, CODE_SUMMARY = 2091; // the re-reading step's lines

// The engine's messages: errors are kept so that a failure can say what went wrong.
struct Messages {
    struct Error {
        int owner, code;
        std::string text;
    };
    bool verbose = false;
    bool report_rereading = false;
    bool loading = false; // warnings about the resources are told while they are loaded
    std::vector<Error> errors;
    static int deliver(void* context, int owner, int severity, int code, const char* text)
    {
        auto* m = static_cast<Messages*>(context);
        const std::string line = text ? text : "";
        if (severity >= SEVERITY_ERROR)
            m->errors.push_back({owner, code, line});
        else if (severity >= SEVERITY_WARNING && m->loading && !m->verbose)
            std::fprintf(stderr, "qune-ocr: warning: %s\n", line.c_str());
        if (m->verbose)
            std::fprintf(stderr, "qune-ocr: engine [%d] %s\n", severity, line.c_str());
        else if (m->report_rereading && owner == OWNER_REREADING && (code == CODE_REPLACED || code == CODE_SUMMARY))
            std::fprintf(stderr, "qune-ocr: %s\n", line.c_str());
        return 0;
    }
    static std::string told(const Error& e)
    {
        return e.text + " (" + std::to_string(e.owner) + "/" + std::to_string(e.code) + ")";
    }
    std::string last() const { return errors.empty() ? std::string() : ": " + told(errors.back()); }
    // Every error since `from`: the failing stage's own reason comes before the step's summary.
    std::string since(size_t from) const
    {
        std::string out;
        for (size_t i = from; i < errors.size(); ++i)
            out += (out.empty() ? ": " : "; ") + told(errors[i]);
        return out;
    }
    bool toldSince(size_t from, int owner, int code) const
    {
        for (size_t i = from; i < errors.size(); ++i)
            if (errors[i].owner == owner && errors[i].code == code)
                return true;
        return false;
    }
};

// The seconds of each step of a reading, told on standard error with --verbose so that the time
// can be seen where it goes. A mark charges the time since the previous mark to its step; the
// re-reading runs inside the engine's recognition and is told apart by the engine's progress
// reports of its phase, from the first to the last.
enum class Step { Load, FindPage, Correction, Enlargement, Resolution, Resources, Zoning, Recognition, Rereading, Output };
class StepClock {
public:
    static constexpr std::array kNames = {"load",      "find page",   "correction", "enlargement", "resolution",
                                          "resources", "zoning",      "recognition", "re-reading", "output"};
    static_assert(kNames.size() == size_t(Step::Output) + 1);
    static constexpr int kRereadingPhase = 5; // the engine's phase of refining its lines' readings

    void mark(Step step)
    {
        const auto now = Clock::now();
        seconds_[size_t(step)] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }
    // The re-reading's seconds, measured inside `within` (marked just now), charged to their own step.
    void separate_rereading(Step within)
    {
        if (!reread_seen_)
            return;
        const double s = std::chrono::duration<double>(reread_last_ - reread_first_).count();
        seconds_[size_t(within)] -= s;
        seconds_[size_t(Step::Rereading)] += s;
        reread_seen_ = false;
    }
    // The engine's progress callback (vek_status_cb): the times of its re-reading's reports.
    static int progress(void* context, int phase, int, int)
    {
        auto* c = static_cast<StepClock*>(context);
        if (c && phase == kRereadingPhase) {
            c->reread_last_ = Clock::now();
            if (!c->reread_seen_)
                c->reread_first_ = c->reread_last_, c->reread_seen_ = true;
        }
        return 0;
    }
    void tell() const
    {
        std::string line = "qune-ocr: seconds:";
        char item[64];
        double total = 0;
        for (size_t k = 0; k < kNames.size(); ++k) {
            std::snprintf(item, sizeof item, "%s %s %.3f", k ? "," : "", kNames[k], seconds_[k]);
            line += item;
            total += seconds_[k];
        }
        std::snprintf(item, sizeof item, ", total %.3f\n", total);
        std::fputs((line + item).c_str(), stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_ = Clock::now();
    std::array<double, kNames.size()> seconds_{};
    bool reread_seen_ = false;
    Clock::time_point reread_first_, reread_last_;
};

} // namespace qune_ocr
