// The environment qune-ocr starts itself once more in: each load setting the caller did not set
// is added, a variable the caller set keeps the caller's value, and an environment that sets them
// all asks for no new start (else the tool would start itself without end).
#include "load_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qune_ocr::kLoadSettings;
using qune_ocr::with_load_settings;

const std::string kBlas = kLoadSettings[0], kTunables = kLoadSettings[1];

std::vector<std::string> entries(char** out)
{
    std::vector<std::string> v;
    for (char** e = out; *e; ++e)
        v.emplace_back(*e);
    return v;
}

struct Case {
    const char* what;
    std::vector<std::string> given;
    size_t added;
    std::vector<std::string> started; // the new start's environment, when one is asked for
};

TEST(LoadSettings, AddsWhatTheCallerDidNotSet)
{
    const std::vector<Case> cases = {
        {"empty environment", {}, 2, {kBlas, kTunables}},
        {"neither set", {"HOME=/root", "PATH=/usr/bin"}, 2, {"HOME=/root", "PATH=/usr/bin", kBlas, kTunables}},
        {"the caller's thread count kept", {"OPENBLAS_NUM_THREADS=4"}, 1, {"OPENBLAS_NUM_THREADS=4", kTunables}},
        {"the caller's tunables kept", {"X=1", "GLIBC_TUNABLES=glibc.malloc.check=3"}, 1,
         {"X=1", "GLIBC_TUNABLES=glibc.malloc.check=3", kBlas}},
        {"an empty value is the caller's too", {"GLIBC_TUNABLES="}, 1, {"GLIBC_TUNABLES=", kBlas}},
        {"both set: no new start", {"GLIBC_TUNABLES=a=1", "OPENBLAS_NUM_THREADS=2"}, 0, {}},
        {"this tool's own new start: no other", {kTunables, kBlas}, 0, {}},
        {"a longer name is another variable", {"OPENBLAS_NUM_THREADS_X=1", "XGLIBC_TUNABLES=1"}, 2,
         {"OPENBLAS_NUM_THREADS_X=1", "XGLIBC_TUNABLES=1", kBlas, kTunables}},
        {"a name without its '=' is another variable", {"OPENBLAS_NUM_THREADS"}, 2,
         {"OPENBLAS_NUM_THREADS", kBlas, kTunables}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> given = c.given;
        std::vector<char*> envp;
        for (std::string& e : given)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* out[16] = {};
        EXPECT_EQ(with_load_settings(envp.data(), out, std::size(out)), c.added) << c.what;
        if (c.added > 0) {
            EXPECT_EQ(entries(out), c.started) << c.what;
        }
    }
}

TEST(LoadSettings, NoNewStartWhenTheEnvironmentDoesNotFit)
{
    std::string a = "A=1", b = "B=2";
    char* envp[] = {a.data(), b.data(), nullptr};
    // Room for the caller's two entries, the two settings and the end: the capacity is 5.
    for (size_t capacity = 0; capacity < 5; ++capacity) {
        char* out[8] = {};
        EXPECT_EQ(with_load_settings(envp, out, capacity), 0u) << capacity;
    }
    char* out[8] = {};
    ASSERT_EQ(with_load_settings(envp, out, 5), 2u);
    EXPECT_EQ(entries(out), (std::vector<std::string>{"A=1", "B=2", kBlas, kTunables}));
}

TEST(LoadSettings, NoEnvironmentAtAll)
{
    char* out[4] = {};
    ASSERT_EQ(with_load_settings(nullptr, out, std::size(out)), 2u);
    EXPECT_EQ(entries(out), (std::vector<std::string>{kBlas, kTunables}));
}

} // namespace
