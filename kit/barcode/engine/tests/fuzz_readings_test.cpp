// What the fuzz target's searches deliver on its corpus (and on the family targets' corpora, and
// on striped pages made here from a fixed seed), held line for line: the texts, slots, boxes and
// orientations of the one-bit and the grey search. A faster path through the engine must give
// every line back unchanged. After a change meant to change readings, rewrite the expected file
// with QBC_WRITE_READINGS=1 in the environment and look at the difference before committing it.
#define QBC_FUZZ_READINGS 1
#include "barcode_fuzz.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::vector<std::string>* g_lines = nullptr;
int g_unit = 1; // bytes of a delivered text unit in the input's output form
std::string g_input;

} // namespace

void fuzz_reading(const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t orientation)
{
    if (!g_lines)
        return;
    std::string line = g_input + "\t" + std::to_string(slot) + "\t" + std::to_string(x0) + "," + std::to_string(y0) + "," +
                       std::to_string(x1) + "," + std::to_string(y1) + "\t" + std::to_string(orientation) + "\t" +
                       std::to_string(length) + "\t";
    const auto* b = static_cast<const unsigned char*>(text);
    for (int32_t i = 0; i < length * g_unit; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b[i]);
        line += hex;
    }
    g_lines->push_back(line);
}

namespace {

void replay(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // the output form is 1 + byte 6 mod 4: bytes, 32-bit units, UTF-8, UTF-16
    static constexpr int kUnit[] = {1, 4, 1, 2};
    g_unit = bytes.size() > 6 ? kUnit[bytes[6] % 4] : 1;
    g_input = name;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

TEST(FuzzCorpusReadings, HeldLineForLine)
{
    std::vector<std::string> got;
    g_lines = &got;
    const std::filesystem::path dir = QBC_FUZZ_CORPUS_DIR;
    std::vector<std::filesystem::path> files;
    for (const char* sub : {"fuzz_corpus", "family_corpus"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir / sub))
            if (e.is_regular_file())
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        replay(std::filesystem::relative(f, dir).string(), bytes);
    }
    // Striped pages: runs of white, black and half bytes, like bars of several widths.
    uint32_t seed = 5;
    auto rnd = [&](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 16) % n; };
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes(12);
        for (uint8_t& b : bytes)
            b = uint8_t(rnd(256));
        const size_t n = size_t(std::vector<int>{64, 300, 2000, 9000}[rnd(4)]);
        static constexpr uint8_t kStripes[] = {0x00, 0xFF, 0xF0, 0x0F};
        while (bytes.size() < 12 + n) {
            const uint8_t b = rnd(5) < 4 ? kStripes[rnd(4)] : uint8_t(rnd(256));
            for (uint32_t k = 1 + rnd(5); k > 0 && bytes.size() < 12 + n; --k)
                bytes.push_back(b);
        }
        replay("striped/" + std::to_string(i), bytes);
    }
    g_lines = nullptr;
    const std::filesystem::path expected_file = dir / "fuzz_readings.tsv";
    if (std::getenv("QBC_WRITE_READINGS")) {
        std::ofstream out(expected_file);
        for (const std::string& l : got)
            out << l << "\n";
        GTEST_SKIP() << "wrote " << expected_file;
    }
    std::ifstream in(expected_file);
    ASSERT_TRUE(in) << expected_file;
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);)
        want.push_back(l);
    EXPECT_GT(want.size(), 100u);
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        ASSERT_EQ(i < got.size() ? got[i] : "(none)", i < want.size() ? want[i] : "(none)") << "line " << i + 1;
}

} // namespace
