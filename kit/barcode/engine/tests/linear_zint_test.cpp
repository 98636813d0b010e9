// Linear decoders on the exact module rows zint draws (its --dump output), forwards and from the
// far end, with and without global width classification.
#include "decoders.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qbc;

namespace {

// The module row of a symbol: one hexadecimal digit for four modules, 1 a bar module.
std::string zint_modules(const std::string& args, const std::string& data)
{
    std::string quoted;
    for (char c : data)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string cmd = "zint " + args + " --dump -d '" + quoted + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {};
    char line[8192] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::string bits;
    for (const char* s = line; got && *s; ++s) {
        if (!std::isxdigit(static_cast<unsigned char>(*s)))
            continue;
        const int x = std::isdigit(static_cast<unsigned char>(*s)) ? *s - '0' : std::toupper(*s) - 'A' + 10;
        for (int i = 3; i >= 0; --i)
            bits += ((x >> i) & 1) ? '1' : '0';
    }
    return bits;
}

std::vector<find_ha_bar> bars_of(const std::string& modules, int unit)
{
    std::vector<find_ha_bar> out;
    for (size_t i = 0; i < modules.size();) {
        size_t j = i;
        while (j < modules.size() && modules[j] == modules[i])
            ++j;
        if (modules[i] == '1')
            out.push_back({int32_t(500 + int(i) * unit), int32_t(int(j - i) * unit)});
        i = j;
    }
    return out;
}

std::vector<find_ha_bar> mirrored(const std::vector<find_ha_bar>& b)
{
    std::vector<find_ha_bar> out;
    const int end = b.back().start + b.back().width;
    for (auto it = b.rbegin(); it != b.rend(); ++it)
        out.push_back({end - it->start - it->width + 500, it->width});
    return out;
}

TEST(LinearZint, EveryDecoderReadsWhatZintDraws)
{
    if (std::system("command -v zint >/dev/null") != 0)
        GTEST_SKIP() << "zint missing";
    const std::string punctuation = "!\"#&'()*,:;<=>?@[\\]^_`{|}~ az";
    struct Case {
        const char* args;
        std::string data;
        int type;
        int checksum; // -1: the type's default
        std::string expected;
    } cases[] = {
        {"-b CODE39", "HELLO-123 $/+%", 12, -1, "HELLO-123 $/+%"},
        {"-b CODE39 --vers=1", "CHECK39", 12, 1, "CHECK39"},
        {"-b EXCODE39", punctuation, 13, -1, punctuation},
        {"-b HIBC_39", "A123BJC5D6E71", 14, -1, "A123BJC5D6E71"},
        {"-b CODE93", punctuation, 15, -1, punctuation},
        // control characters and delete, from the ($) and (%) pairs of both Full ASCII forms
        {"-b EXCODE39 --esc", "Tab\\there\\r\\x01\\x1b\\x1f\\x7f end", 13, -1, "Tab\there\r\x01\x1b\x1f\x7f end"},
        {"-b CODE93 --esc", "A\\rB\\x1bc\\x7f{\\x1a", 15, -1, "A\rB\x1b" "c\x7f{\x1a"},
        {"-b EANX", "590123412345", 1, 1, "590123412345"},
        {"-b UPCA", "72527273070", 7, -1, "72527273070"},
        {"-b UPCA", "72527273070", 1, 0, "0725272730706"},
        {"-b EANX", "5512345", 2, 1, "5512345"},
        {"-b UPCE", "0123456", 8, -1, "123456"},
        {"-b UPCE", "0654321", 8, 0, "6543217"},
    };
    for (const auto& c : cases) {
        const std::string modules = zint_modules(c.args, c.data);
        ASSERT_FALSE(modules.empty()) << c.args;
        for (int global = 0; global < 2; ++global)
            for (int reversed = 0; reversed < 2; ++reversed) {
                find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
                find_ha_barcode_set_type(h, 0, c.type);
                find_ha_barcode_set_global(h, global);
                if (c.checksum >= 0)
                    find_ha_barcode_set_checksum(h, 0, c.checksum, c.checksum);
                find_ha_type_slot& s = h->slots[0];
                // From the far end the bars come mirrored: a decoder without a reverse decoder
                // turns them itself (the others get them back in reading order).
                if (reversed && s.reverse_decoder) {
                    find_ha_barcode_handle_destroy(h);
                    continue;
                }
                auto bars = bars_of(modules, 7);
                if (reversed)
                    bars = mirrored(bars);
                find_ha_decoder d = s.decoder;
                char text[kDecoderTextSize] = {};
                int length = 0, angle = -1;
                const int r = d(bars.data(), int(bars.size()), text, &length, nullptr, 0, &angle, &s);
                const std::string what = std::string(c.args) + " " + c.data + (global ? " global" : "") +
                                         (reversed ? " reversed" : "");
                EXPECT_GE(r, 0) << what;
                EXPECT_EQ(std::string(text), c.expected) << what;
                EXPECT_EQ(angle, reversed ? 180 : 0) << what;
                find_ha_barcode_handle_destroy(h);
            }
    }
}

} // namespace
