// The engine's readings of the comparison corpus held as they stand: for every page, the
// texts, slots, boxes and orientations of a search for the page's own symbology (straight and
// slanted), of a search for every symbology at once, and of the zone finder along each reading
// code. A faster path through runs, bars, bar lists or decoders must give every line back
// unchanged.
//
// The expected lines are in corpus_readings/<symbology>_<n>.tsv. After a change that is meant
// to change readings, rewrite them with QBC_WRITE_READINGS=1 in the environment and look at the
// difference before committing it.
#include "corpus_pages.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path kExpected = QBC_READINGS_DIR;

// Every symbology the comparison readers ask for at once.
constexpr int kAllTypes[] = {1, 2, 8, 9, 10, 12, 15, 16, 17, 18, 28};

// Reading codes of the zone finder: straight, slanted either way, in both axes.
constexpr int kReadingCodes[] = {0, 1, 6, -6, 26, -26};

// Bytes outside printable ASCII (and the separators) as \xNN, so a line stays one line.
std::string escaped(const std::string& t)
{
    std::string out;
    for (unsigned char c : t) {
        if (c < 0x20 || c >= 0x7F || c == '\\' || c == '|') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

struct Results {
    find_ha_barcode_handle* handle = nullptr;
    std::vector<std::string> lines;
};

int32_t on_result(void* user, const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1, int32_t orientation)
{
    auto* r = static_cast<Results*>(user);
    std::ostringstream o;
    o << find_ha_barcode_get_type(r->handle, slot) << '|' << escaped(std::string(static_cast<const char*>(text), size_t(length)))
      << '|' << x0 << ',' << y0 << ',' << x1 << ',' << y1 << '|' << orientation;
    r->lines.push_back(o.str());
    return 0;
}

find_ha_barcode_handle* handle_of(const std::vector<std::pair<int, int>>& types, int orientation)
{
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
    for (size_t s = 0; s < types.size(); ++s) {
        find_ha_barcode_set_type(h, int(s), types[s].first);
        if (types[s].second >= 0)
            find_ha_barcode_set_checksum(h, int(s), types[s].second, types[s].second);
        find_ha_barcode_set_orientation(h, int(s), orientation);
    }
    return h;
}

// One search of the page; its results in delivery order, then the search's status.
std::vector<std::string> search(const synth::Bits& page, const std::vector<std::pair<int, int>>& types, int orientation)
{
    Results r;
    r.handle = handle_of(types, orientation);
    dtct_handle* ctx = dtct_initialize();
    dtct_set_image(ctx, page.bits.data(), page.width, page.height, page.stride, 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
    dtct_set_handle_barcode_callback(ctx, &r);
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, 3);
    const int status = dtct_fbc_img_3(ctx, r.handle, nullptr, nullptr);
    find_ha_barcode_handle_destroy(r.handle);
    dtct_destroy_handle(ctx);
    r.lines.push_back("status " + std::to_string(status));
    return r.lines;
}

// The zone finder on the whole page along one reading code: the slot, the text, the slot's
// orientation and the work it took.
std::string oriented(const synth::Bits& page, const corpus::Symbol& s, int code)
{
    find_ha_barcode_handle* h = handle_of({{s.type, s.checksum}}, 0);
    find_ha_idescr* d = find_ha_idescr_new(page.bits.data(), page.width, page.stride, page.height, 300);
    std::vector<char> text(4096, 0);
    const int slot = find_ha_oriented_barcode(h, d, text.data(), int32_t(text.size()), code);
    std::ostringstream o;
    o << slot << '|' << escaped(text.data()) << '|' << (slot >= 0 ? find_ha_barcode_get_orientation(h, slot) : -1)
      << '|' << find_ha_barcode_get_confidence(h);
    find_ha_idescr_destroy(d);
    find_ha_barcode_handle_destroy(h);
    return o.str();
}

// The lines of one page, each beginning with the page's name and the reading's kind.
std::vector<std::string> page_lines(size_t symbol, size_t condition, const synth::Bits& page)
{
    const corpus::Symbol& s = corpus::kSymbols[symbol];
    const std::string stem = corpus::stem(symbol, condition);
    std::vector<std::string> out;
    auto add = [&](const std::string& kind, const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            out.push_back(stem + "\t" + kind + "\t" + l);
    };
    add("own", search(page, {{s.type, s.checksum}}, 15));
    add("own-straight", search(page, {{s.type, s.checksum}}, 3));
    std::vector<std::pair<int, int>> all;
    for (int t : kAllTypes)
        all.push_back({t, -1});
    add("all", search(page, all, 15));
    for (int code : kReadingCodes)
        add("zone " + std::to_string(code), {oriented(page, s, code)});
    return out;
}

class CorpusReadings : public ::testing::TestWithParam<size_t> {};

TEST_P(CorpusReadings, StayAsTheyWere)
{
    if (std::system("command -v zint >/dev/null && command -v qrencode >/dev/null && command -v iconv >/dev/null") != 0)
        GTEST_SKIP() << "zint, qrencode or iconv missing";
    const size_t symbol = GetParam();
    const std::string name = std::string(corpus::kSymbols[symbol].name) + "_" + std::to_string(symbol + 1);
    const auto scratch =
        std::filesystem::temp_directory_path() / ("qbc_readings_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::create_directories(scratch);
    std::vector<std::vector<std::string>> pages;
    for (size_t c = 0; c < std::size(corpus::kConditions); ++c) {
        synth::Bits page;
        ASSERT_TRUE(corpus::make_page(symbol, c, scratch, page)) << corpus::stem(symbol, c);
        pages.push_back(page_lines(symbol, c, page));
    }
    std::filesystem::remove_all(scratch);

    const auto file = kExpected / (name + ".tsv");
    if (std::getenv("QBC_WRITE_READINGS")) {
        std::ofstream out(file);
        for (const auto& lines : pages)
            for (const std::string& l : lines)
                out << l << '\n';
        ASSERT_TRUE(out.good()) << file;
        return;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << "no expected readings in " << file;
    std::vector<std::string> expected;
    for (std::string l; std::getline(in, l);)
        expected.push_back(l);
    // Compared page by page, so a difference names its page.
    size_t at = 0;
    for (size_t c = 0; c < pages.size(); ++c) {
        const std::string stem = corpus::stem(symbol, c) + "\t";
        std::string want, got;
        for (; at < expected.size() && expected[at].rfind(stem, 0) == 0; ++at)
            want += expected[at] + "\n";
        for (const std::string& l : pages[c])
            got += l + "\n";
        EXPECT_EQ(got, want) << corpus::stem(symbol, c);
    }
    EXPECT_EQ(at, expected.size()) << "expected lines of pages the corpus no longer has";
}

INSTANTIATE_TEST_SUITE_P(Symbologies, CorpusReadings, ::testing::Range<size_t>(0, std::size(corpus::kSymbols)),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(corpus::kSymbols[i.param].name) + "_" + std::to_string(i.param + 1);
                         });

} // namespace
