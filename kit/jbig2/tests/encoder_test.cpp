// The encoder end to end: settings, layouts, jbig2dec reading every stream back, the one-page
// PDF through qpdf and pdftoppm, classifier misbehaviour and host allocation failures.
#include "jbig2_parts.h"
#include "prepro_classifier.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace jbig2test;
namespace fs = std::filesystem;

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void writeFile(const fs::path& p, const uint8_t* data, size_t n)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(n));
}

std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Jbig2Dec {
public:
    Jbig2Dec() : dir_(tempDir("qunejbig2")) {}
    ~Jbig2Dec() { fs::remove_all(dir_); }

    // A stand-alone file.
    Bitmap file(const std::vector<uint8_t>& data)
    {
        writeFile(dir_ / "in.jb2", data.data(), data.size());
        const std::string file = (dir_ / "in.jb2").string();
        return decode("'" + file + "'");
    }
    // Embedded symbol-mode output: the directory names the global and the page part.
    Bitmap embedded(const std::vector<uint8_t>& data)
    {
        writeFile(dir_ / "global.jb2", data.data() + le32(data, 2), le32(data, 6));
        writeFile(dir_ / "page.jb2", data.data() + le32(data, 10), le32(data, 14));
        const std::string global = (dir_ / "global.jb2").string(), page = (dir_ / "page.jb2").string();
        return decode("'" + global + "' '" + page + "'");
    }
    // Embedded generic-mode output: bare page segments.
    Bitmap embeddedPage(const std::vector<uint8_t>& data)
    {
        writeFile(dir_ / "page.jb2", data.data(), data.size());
        return decode("-e '" + (dir_ / "page.jb2").string() + "'");
    }
    const fs::path& dir() const { return dir_; }

private:
    Bitmap decode(const std::string& inputs)
    {
        const fs::path out = dir_ / "out.pbm";
        fs::remove(out);
        const int rc = run("jbig2dec -q -t pbm -o '" + out.string() + "' " + inputs + " 2>'" + (dir_ / "err.txt").string() + "'");
        const auto err = readFile(dir_ / "err.txt");
        EXPECT_EQ(rc, 0) << std::string(err.begin(), err.end());
        return readPbm(out);
    }
    fs::path dir_;
};

// The same page as an uncompressed 1-bit image, for a renderer to draw as its reference.
void writePlainImagePdf(const fs::path& path, const Bitmap& b)
{
    std::string image;
    const uint32_t row = (b.width + 7) / 8;
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t i = 0; i < row; ++i)
            image.push_back(char(~b.bits[size_t(y) * b.stride + i])); // DeviceGray: 0 is black
    const std::string w = std::to_string(b.width), h = std::to_string(b.height);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Length " + std::to_string(image.size()) + " >>\nstream\n" +
            image + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    writeFile(path, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

Bitmap noisePage(uint32_t w, uint32_t h, double density, unsigned seed, uint32_t stride = 0)
{
    Bitmap b(w, h, stride);
    std::mt19937 rng(seed);
    std::bernoulli_distribution black(density);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (black(rng))
                b.set(x, y);
    return b;
}

const std::string SAMPLE_TEXT =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!\n"
    "Sphinx of black quartz, judge my vow. 0123456789 (a) [b] {c} ; : ' \" , . ? / \\ | i j\n"
    "How vexingly quick daft zebras jump; the five boxing wizards jump quickly.\n";

Bitmap textPage(uint32_t w = 1200, uint32_t h = 500, uint32_t dpi = 150)
{
    return renderTextPage(w, h, dpi, 10, SAMPLE_TEXT);
}

// Segment numbers and types of a stand-alone file, in file order.
std::vector<std::pair<uint32_t, uint32_t>> segmentsOf(const std::vector<uint8_t>& f, size_t start)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    size_t at = start;
    while (at + 11 <= f.size()) {
        const uint32_t number = be32(f, at);
        const uint32_t type = f[at + 4] & 0x3F;
        const uint32_t count = f[at + 5] >> 5;
        const size_t refs = count * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
        const size_t page = (f[at + 4] & 0x40) ? 4 : 1;
        const uint32_t length = be32(f, at + 6 + refs + page);
        out.push_back({number, type});
        at += 6 + refs + page + 4 + length;
    }
    EXPECT_EQ(at, f.size());
    return out;
}

} // namespace

// ---- settings -----------------------------------------------------------------------------

TEST(Jbig2Encoder, SettingsFollowTheirRules)
{
    EncoderFixture f;
    zelk_jbig2_enc* e = f.encoder;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->compression_mode, 1);
    EXPECT_EQ(e->output_mode, 0);
    EXPECT_EQ(e->quality_factor, 75);

    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, 256), 1);
    EXPECT_EQ(e->quality_factor, 75);
    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, -1), 1);
    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, 0), 0);
    EXPECT_EQ(e->quality_factor, 0);
    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, 90), 0);
    zelk_jbig2_enc_set_compression_mode(e, 1);
    EXPECT_EQ(e->quality_factor, 75);
    zelk_jbig2_enc_set_compression_mode(e, 0);
    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, 10), 1);
    zelk_jbig2_enc_set_compression_mode(e, 2);
    EXPECT_EQ(zelk_jbig2_enc_set_param_quality_factor(e, 10), 1); // only mode 1 exactly
    zelk_jbig2_enc_set_output_mode(e, 1);
    zelk_jbig2_reset(e);
    EXPECT_EQ(e->compression_mode, 1);
    EXPECT_EQ(e->output_mode, 0);
    EXPECT_EQ(e->quality_factor, 75);
}

TEST(Jbig2Encoder, CreationNeedsMemoryAndDestroyReleasesIt)
{
    HostMemory memory;
    memory.failAt(1);
    EXPECT_EQ(zelk_jbig2_enc_create(&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock,
                                    HostMemory::unlock, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    zelk_jbig2_enc* e = zelk_jbig2_enc_create(&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc,
                                              HostMemory::lock, HostMemory::unlock, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(memory.liveBlocks(), 1u);
    zelk_jbig2_enc_destroy(e);
    EXPECT_EQ(memory.liveBlocks(), 0u);
    EXPECT_FALSE(memory.bad_call);
}

// ---- generic mode -------------------------------------------------------------------------

TEST(Jbig2Encoder, GenericPagesDecodeBitForBit)
{
    struct Case {
        const char* name;
        Bitmap page;
        bool black_is_one;
    };
    std::vector<Case> cases = {
        {"one pixel", noisePage(1, 1, 1.0, 1), true},
        {"width 31", noisePage(31, 17, 0.4, 2), true},
        {"width 32", noisePage(32, 9, 0.5, 3), true},
        {"width 33 with a wide stride", noisePage(33, 20, 0.3, 4, 12), true},
        {"blank", Bitmap(200, 100), true},
        {"all black", noisePage(77, 13, 1.0, 5), true},
        {"text", textPage(), true},
        {"sparse noise", noisePage(640, 480, 0.01, 6), true},
        {"zero is black", noisePage(90, 30, 0.5, 7), false},
    };
    Jbig2Dec dec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderFixture f;
        zelk_jbig2_enc_set_compression_mode(f.encoder, 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(f.compress(c.page, out, 300, c.black_is_one), 0);
        Bitmap expected = c.page;
        if (!c.black_is_one)
            for (auto& b : expected.bits)
                b = uint8_t(~b);
        EXPECT_TRUE(dec.file(out).samePixels(expected));
        EXPECT_EQ(f.memory.liveBlocks(), 1u); // the encoder object only
        EXPECT_FALSE(f.memory.bad_call);

        // Stand-alone layout: 102 bytes around the coded data.
        const uint32_t coded = be32(out, 13 + 11 + 19 + 7) - 26;
        EXPECT_EQ(out.size(), 102u + coded);
        EXPECT_EQ(segmentsOf(out, 13), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 48}, {1, 38}, {2, 49}, {3, 51}}));
        EXPECT_EQ(out[13 + 11 + 16], 0x01); // lossless page

        zelk_jbig2_enc_set_output_mode(f.encoder, 1);
        std::vector<uint8_t> embedded;
        ASSERT_EQ(f.compress(c.page, embedded, 300, c.black_is_one), 0);
        EXPECT_EQ(embedded.size(), 67u + coded);
        EXPECT_TRUE(dec.embeddedPage(embedded).samePixels(expected));
    }
}

TEST(Jbig2Encoder, GenericModeNeverTouchesTheClassifier)
{
    EncoderFixture f;
    zelk_jbig2_enc_destroy(f.encoder);
    f.encoder = f.make(nullptr); // no classifier at all
    zelk_jbig2_enc_set_compression_mode(f.encoder, 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(f.compress(noisePage(20, 20, 0.5, 9), out), 0);
    zelk_jbig2_enc_set_compression_mode(f.encoder, 1);
    EXPECT_EQ(f.compress(noisePage(20, 20, 0.5, 9), out), ZELK_JBIG2_NO_MEMORY);
}

TEST(Jbig2Encoder, OutputHandleIsReusedFromOffsetZero)
{
    EncoderFixture f;
    zelk_jbig2_enc_set_compression_mode(f.encoder, 0);
    const Bitmap page = textPage(400, 200);
    zelk_jbig2_handle handle = 0;
    uint32_t size = 0;
    ASSERT_EQ(zelk_jbig2_enc_img_compress_bw(f.encoder, page.height, page.width, page.stride, 300, 1, page.bits.data(),
                                             &handle, &size), 0);
    const auto first = f.memory.bytes(handle, size);
    ASSERT_EQ(zelk_jbig2_enc_img_compress_bw(f.encoder, page.height, page.width, page.stride, 300, 1, page.bits.data(),
                                             &handle, &size), 0);
    EXPECT_EQ(f.memory.bytes(handle, size), first);
    zelk_jbig2_enc_set_compression_mode(f.encoder, 1);
    ASSERT_EQ(zelk_jbig2_enc_img_compress_bw(f.encoder, page.height, page.width, page.stride, 300, 1, page.bits.data(),
                                             &handle, &size), 0);
    const auto symbol = f.memory.bytes(handle, size);
    EXPECT_EQ(symbol[0], 0x97);
    EXPECT_NE(symbol.size(), first.size());
    EXPECT_EQ(f.memory.liveBlocks(), 2u);
    f.memory.release(handle);
}

TEST(Jbig2Encoder, RefusesPagesItCannotRepresent)
{
    EncoderFixture f;
    const uint8_t px[16] = {};
    struct Case {
        uint8_t mode;
        uint32_t width, height;
    };
    for (const Case& c : {Case{0, 0, 5}, Case{0, 5, 0}, Case{1, 0, 5}, Case{0, 0xFFFFFFFFu, 0xFFFFFFFFu},
                          Case{1, 0x80000000u, 2}, Case{0, 200000, 200000}}) {
        zelk_jbig2_enc_set_compression_mode(f.encoder, c.mode);
        zelk_jbig2_handle h = 0;
        uint32_t size = 0;
        EXPECT_EQ(zelk_jbig2_enc_img_compress_bw(f.encoder, c.height, c.width, 1, 300, 1, px, &h, &size),
                  ZELK_JBIG2_NO_MEMORY);
        EXPECT_EQ(h, 0u);
    }
    zelk_jbig2_handle h = 0;
    uint32_t size = 0;
    EXPECT_EQ(zelk_jbig2_enc_img_compress_bw(f.encoder, 1, 1, 1, 300, 1, nullptr, &h, &size), ZELK_JBIG2_NO_MEMORY);
    EXPECT_EQ(f.memory.liveBlocks(), 1u);
}

// ---- symbol mode --------------------------------------------------------------------------

TEST(Jbig2Encoder, SymbolPagesDecodeToTheClassifiersReconstruction)
{
    struct Case {
        const char* name;
        Bitmap page;
        ClassifierConfig config;
        bool expect_residue;
    };
    Bitmap dots = textPage(600, 300);
    for (uint32_t i = 0; i < 40; ++i)
        dots.set(5 + 13 * i, 290); // single pixels: too small for a class, left as residue
    ClassifierConfig lossy;
    lossy.lossy = true;
    ClassifierConfig keep;
    keep.remove_instances = false;
    ClassifierConfig plain;
    std::vector<Case> cases = {
        {"text", textPage(), plain, true}, // singletons stay on the page
        {"text with specks", dots, plain, true},
        {"lossy classes", textPage(), lossy, true},
        {"instances left on the page", textPage(800, 200), keep, true},
        {"blank page", Bitmap(300, 200), plain, false},
    };
    Jbig2Dec dec;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderFixture f;
        f.config = c.config;
        std::vector<uint8_t> out;
        ASSERT_EQ(f.compress(c.page, out), 0);
        ASSERT_TRUE(f.config.last);
        const Bitmap expected = f.config.last->reconstruction();
        if (!c.config.lossy) {
            EXPECT_TRUE(expected.samePixels(c.page)); // an exact classifier loses nothing
        }
        EXPECT_TRUE(dec.file(out).samePixels(expected));
        EXPECT_EQ(f.config.destroyed, 1);
        EXPECT_EQ(f.memory.liveBlocks(), 1u);
        EXPECT_FALSE(f.memory.bad_call);

        const auto segments = segmentsOf(out, 13);
        std::vector<std::pair<uint32_t, uint32_t>> layout = {{0, 0}, {1, 48}, {2, 6}};
        if (c.expect_residue)
            layout.push_back({3, 38});
        layout.push_back({uint32_t(layout.size()), 49});
        layout.push_back({uint32_t(layout.size()), 51});
        EXPECT_EQ(segments, layout);

        zelk_jbig2_enc_set_output_mode(f.encoder, 1);
        std::vector<uint8_t> embedded;
        ASSERT_EQ(f.compress(c.page, embedded), 0);
        EXPECT_EQ(embedded[0], 'A');
        EXPECT_EQ(embedded[1], 'B');
        EXPECT_EQ(le32(embedded, 2), 18u);
        EXPECT_EQ(le32(embedded, 10), 18u + le32(embedded, 6));
        EXPECT_EQ(le32(embedded, 10) + le32(embedded, 14), embedded.size());
        EXPECT_TRUE(dec.embedded(embedded).samePixels(f.config.last->reconstruction()));
    }
}

// The classifier the kit's host uses: symbol matching of the pre-processing module.
namespace {

// The page as that classifier reports it, called as the encoder calls it: what it leaves on the
// page, with every class's shape drawn at each of its instances.
Bitmap preproReconstruction(const classifier_operations& op, const Bitmap& page, uint32_t resolution)
{
    Bitmap work(page.width, page.height, (page.width + 31) / 32 * 4);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            work.set(x, y, page.get(x, y));
    void* tm = op.setup(nullptr, nullptr, nullptr);
    op.set_no_singleton(tm, 1);
    op.set_instances_removal(tm, 1);
    op.set_threshold(tm, 75);
    op.set_max_dim(tm, int32_t(resolution / 2));
    op.set_min_pixels(tm, 5);
    EXPECT_EQ(op.process_page(tm, work.bits.data(), int32_t(work.height), int32_t(work.width), int32_t(work.stride)), 0);
    for (int32_t c = op.get_symbol_first(tm); c >= 0; c = op.get_symbol_next(tm, c))
        for (int32_t i = op.get_symbol_first_instance(tm, c); i >= 0; i = op.get_instance_next_in_symbol(tm, i)) {
            int32_t x = 0, y = 0;
            op.get_instance_position(tm, i, &x, &y);
            op.add_symbol_bitmap(tm, c, x, y, work.bits.data(), int32_t(work.height), int32_t(work.width),
                                 int32_t(work.stride));
        }
    op.destroy(tm);
    return work;
}

const classifier_operations* preproOperations()
{
    std::string error;
    const classifier_operations* op = qunejbig2::prepro_classifier(QUNEPREPRO_PATH, error);
    EXPECT_NE(op, nullptr) << error;
    return op;
}

} // namespace

TEST(Jbig2PreproClassifier, BindsEverySlot)
{
    const classifier_operations* op = preproOperations();
    ASSERT_NE(op, nullptr);
    const void* const* slots = reinterpret_cast<const void* const*>(op);
    for (size_t i = 0; i < sizeof(classifier_operations) / sizeof(void*); ++i)
        EXPECT_NE(slots[i], nullptr) << i;
    std::string error;
    EXPECT_EQ(qunejbig2::prepro_classifier("/nonexistent/libquneprepro.so", error), op); // bound once for the process
}

TEST(Jbig2PreproClassifier, SymbolPagesDecodeToItsReconstructionInNoMoreBytes)
{
    const classifier_operations* op = preproOperations();
    ASSERT_NE(op, nullptr);
    Jbig2Dec dec;
    std::printf("%-22s %10s %10s %12s\n", "page", "test bytes", "tm bytes", "pixels off");
    // A scanned page: glyph edges roughened, so that no two copies of a letter are alike.
    auto scanned = [](Bitmap page, unsigned seed) {
        std::mt19937 rng(seed);
        std::bernoulli_distribution flip(0.12);
        const Bitmap clean = page;
        for (uint32_t y = 1; y + 1 < page.height; ++y)
            for (uint32_t x = 1; x + 1 < page.width; ++x) {
                const bool v = clean.get(x, y);
                const bool edge = clean.get(x - 1, y) != v || clean.get(x + 1, y) != v || clean.get(x, y - 1) != v ||
                                  clean.get(x, y + 1) != v;
                if (edge && flip(rng))
                    page.set(x, y, !v);
            }
        return page;
    };
    struct Case {
        const char* name;
        uint32_t dpi;
        bool rough;
    };
    for (const Case& c : {Case{"text at 150 dpi", 150, false}, Case{"text at 300 dpi", 300, false},
                          Case{"scanned text at 300 dpi", 300, true}}) {
        const uint32_t dpi = c.dpi;
        const Bitmap clean = renderTextPage(dpi * 7 / 2, dpi * 5 / 2, dpi, 10, SAMPLE_TEXT);
        const Bitmap page = c.rough ? scanned(clean, 5) : clean;
        EncoderFixture exact;
        std::vector<uint8_t> exact_out;
        ASSERT_EQ(exact.compress(page, exact_out, dpi), 0);
        EncoderFixture f;
        zelk_jbig2_enc_destroy(f.encoder);
        f.encoder = f.make(op);
        std::vector<uint8_t> out;
        ASSERT_EQ(f.compress(page, out, dpi), 0);
        const Bitmap expected = preproReconstruction(*op, page, dpi);
        const Bitmap decoded = dec.file(out);
        EXPECT_TRUE(decoded.samePixels(expected));
        uint64_t off = 0;
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                off += decoded.get(x, y) != page.get(x, y);
        std::printf("%-22s %10zu %10zu %12llu\n", c.name, exact_out.size(), out.size(), (unsigned long long)off);
        EXPECT_LE(out.size(), exact_out.size());
        EXPECT_EQ(f.memory.liveBlocks(), 1u);
        EXPECT_FALSE(f.memory.bad_call);
    }
}

TEST(Jbig2Encoder, ClassifierReceivesItsSettings)
{
    struct Case {
        uint32_t resolution;
        int32_t max_dim;
    };
    for (const Case& c : {Case{0, 150}, Case{301, 150}, Case{600, 300}}) {
        EncoderFixture f;
        ASSERT_EQ(zelk_jbig2_enc_set_param_quality_factor(f.encoder, 40), 0);
        std::vector<uint8_t> out;
        ASSERT_EQ(f.compress(noisePage(50, 50, 0.2, 1), out, c.resolution), 0);
        EXPECT_EQ(f.config.max_dim, c.max_dim);
        EXPECT_EQ(f.config.min_pixels, 5);
        EXPECT_EQ(f.config.no_singleton, 1);
        EXPECT_EQ(f.config.removal, 1);
        EXPECT_EQ(f.config.threshold, 40);
    }
}

TEST(Jbig2Encoder, EmptyClassificationWritesEmptySegments)
{
    EncoderFixture f;
    std::vector<uint8_t> out;
    ASSERT_EQ(f.compress(Bitmap(64, 64), out), 0);
    // Dictionary: header 11, data header 18 (0 exported, 0 new), then IAEX 0, IAEX 0 and the flush.
    EXPECT_EQ(be32(out, 13 + 11 + 10), 0u);
    EXPECT_EQ(be32(out, 13 + 11 + 14), 0u);
    const size_t page_info = 13 + 11 + be32(out, 13 + 7);
    const size_t text = page_info + 11 + 19;
    // Text region header: 12 bytes, one reference to segment 0, count and retention 0x22.
    EXPECT_EQ(be32(out, text), 2u);
    EXPECT_EQ(out[text + 5], 0x22);
    EXPECT_EQ(out[text + 6], 0);
    EXPECT_EQ(be32(out, text + 12 + 19), 0u); // no instances
    EXPECT_EQ(segmentsOf(out, 13).size(), 5u);
}

namespace {
// Broken classifier answers, each swapped into a copy of the test classifier's table.
int32_t zeroHeight(void*, int32_t, int32_t* h, int32_t* w) { return *h = 0, *w = 4, 0; }
int32_t hugeDim(void*, int32_t, int32_t* h, int32_t* w) { return *h = 0x7FFFFFFF, *w = 0x7FFFFFFF, 0; }
int32_t negativePosition(void*, int32_t, int32_t* x, int32_t* y) { return *x = -3, *y = 4, 0; }
int32_t endlessNext(void* i, int32_t id) { (void)i; return id; } // the same class for ever
int32_t endlessInstances(void*, int32_t id) { return id; }
int32_t fewerClasses(void*, int32_t* n) { return *n = 1, 0; }
int32_t negativeCount(void*, int32_t* n) { return *n = -5, 0; }
int32_t moreInstances(void*, int32_t* n) { return *n = 1000, 0; }
} // namespace

TEST(Jbig2Encoder, InconsistentClassifierDataIsRefused)
{
    struct Case {
        const char* name;
        void (*patch)(classifier_operations&);
        int32_t status;
    };
    const Case cases[] = {
        {"class height 0", [](classifier_operations& o) { o.get_symbol_dim = zeroHeight; }, ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"class too large", [](classifier_operations& o) { o.get_symbol_dim = hugeDim; }, ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"negative position", [](classifier_operations& o) { o.get_instance_position = negativePosition; },
         ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"class enumeration never ends", [](classifier_operations& o) { o.get_symbol_next = endlessNext; },
         ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"instance enumeration never ends",
         [](classifier_operations& o) { o.get_instance_next_in_symbol = endlessInstances; }, ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"more classes than counted", [](classifier_operations& o) { o.get_nsymbols = fewerClasses; },
         ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"negative count", [](classifier_operations& o) { o.get_ninstances = negativeCount; },
         ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"missing count", [](classifier_operations& o) { o.get_nsymbols = nullptr; }, ZELK_JBIG2_BAD_CLASSIFIER_DATA},
        {"fewer instances than counted", [](classifier_operations& o) { o.get_ninstances = moreInstances; }, ZELK_JBIG2_OK},
        {"required slot missing", [](classifier_operations& o) { o.add_symbol_bitmap = nullptr; }, ZELK_JBIG2_NO_MEMORY},
    };
    Jbig2Dec dec;
    const Bitmap page = textPage(500, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderFixture f;
        c.patch(f.operations);
        zelk_jbig2_enc_destroy(f.encoder);
        f.encoder = f.make(&f.operations);
        std::vector<uint8_t> out;
        EXPECT_EQ(f.compress(page, out), c.status);
        if (c.status == 0) { // only what was enumerated is placed
            EXPECT_TRUE(dec.file(out).samePixels(page));
        }
        EXPECT_EQ(f.memory.liveBlocks(), 1u);
        EXPECT_FALSE(f.memory.bad_call);
        EXPECT_EQ(f.config.destroyed, f.config.last ? 1 : 0);
    }
}

TEST(Jbig2Encoder, ClassifierFailuresGiveTheirStatus)
{
    struct Case {
        const char* name;
        ClassifierConfig config;
        int32_t status;
    };
    ClassifierConfig no_setup, no_process;
    no_setup.fail_setup = true;
    no_process.fail_process = true;
    for (const Case& c : {Case{"setup", no_setup, ZELK_JBIG2_NO_MEMORY}, Case{"process", no_process, ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED}}) {
        SCOPED_TRACE(c.name);
        EncoderFixture f;
        f.config = c.config;
        std::vector<uint8_t> out;
        EXPECT_EQ(f.compress(textPage(300, 100), out), c.status);
        EXPECT_EQ(f.memory.liveBlocks(), 1u);
        EXPECT_EQ(f.config.destroyed, c.config.fail_setup ? 0 : 1);
    }
}

TEST(Jbig2Encoder, EveryAllocationFailureIsReportedAndReleased)
{
    // Fail each host allocation in turn, in both modes and both layouts, until a call needs
    // no more than the ones already failed.
    const Bitmap page = renderTextPage(300, 120, 150, 10, "abc abc xyz\nabc !!");
    for (uint8_t mode : {0, 1})
        for (uint8_t output : {0, 1}) {
            for (uint64_t n = 1;; ++n) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " output " << int(output) << " failing " << n);
                EncoderFixture f;
                zelk_jbig2_enc_set_compression_mode(f.encoder, mode);
                zelk_jbig2_enc_set_output_mode(f.encoder, output);
                const uint64_t before = f.memory.calls();
                f.memory.failAt(n);
                zelk_jbig2_handle h = 0;
                uint32_t size = 0;
                const int32_t rc = zelk_jbig2_enc_img_compress_bw(f.encoder, page.height, page.width, page.stride,
                                                                  300, 1, page.bits.data(), &h, &size);
                if (rc == 0) {
                    EXPECT_LT(f.memory.calls() - before, n);
                    f.memory.release(h);
                    break;
                }
                EXPECT_EQ(rc, ZELK_JBIG2_NO_MEMORY);
                EXPECT_EQ(h, 0u); // nothing is left to a caller that gave no handle
                EXPECT_EQ(f.memory.liveBlocks(), 1u);
                EXPECT_FALSE(f.memory.bad_call);
                ASSERT_LT(n, 1000u);
            }
        }
}

// ---- the one-page PDF ---------------------------------------------------------------------

TEST(Jbig2Pdf, OnePageFilePassesQpdfAndRendersThePage)
{
    EncoderFixture f;
    Jbig2Dec dec;
    const Bitmap page = textPage(900, 300, 150);
    const fs::path pdf = dec.dir() / "page.pdf";
    ASSERT_EQ(zelk_jbig2_enc_img_compress_bw_to_pdf(f.encoder, page.height, page.width, page.stride, 150, 1,
                                                    page.bits.data(), pdf.string().c_str()), 0);
    EXPECT_EQ(f.memory.liveBlocks(), 1u);
    EXPECT_EQ(run("qpdf --check '" + pdf.string() + "' >/dev/null"), 0);
    // One PDF unit per pixel. Poppler's own decoding of the image (pdfimages) must be the page;
    // Splash resamples images at any scale, so pdftoppm's picture is compared with its picture
    // of the expected bitmap as a plain uncompressed image.
    const Bitmap expected = f.config.last->reconstruction();
    const fs::path reference = dec.dir() / "reference.pdf";
    writePlainImagePdf(reference, expected);
    const auto render = [&](const std::string& tool, const fs::path& in, const std::string& stem) {
        EXPECT_EQ(run(tool + " -r 72 '" + in.string() + "' '" + (dec.dir() / stem).string() + "'"), 0);
        return readPbm(dec.dir() / (stem + "-1.pgm"));
    };
    ASSERT_EQ(run("pdfimages '" + pdf.string() + "' '" + (dec.dir() / "image").string() + "'"), 0);
    EXPECT_TRUE(readPbm(dec.dir() / "image-000.pbm").samePixels(expected));
    const Bitmap splash = render("pdftoppm -gray", pdf, "splash");
    EXPECT_GT(splash.blackCount(), 0u);
    EXPECT_TRUE(splash.samePixels(render("pdftoppm -gray", reference, "splash-reference")));

    // Structure: nine cross-reference entries pointing at their objects.
    const auto bytes = readFile(pdf);
    const std::string text(bytes.begin(), bytes.end());
    const size_t xref = text.rfind("\nxref\n") + 1;
    ASSERT_NE(xref, std::string::npos);
    EXPECT_EQ(text.substr(xref, 11), "xref\n0 9\n00");
    for (int i = 1; i <= 8; ++i) {
        const std::string entry = text.substr(xref + 9 + 20 * size_t(i), 20);
        const size_t offset = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(text.substr(offset, std::to_string(i).size() + 7), std::to_string(i) + " 0 obj\n");
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
    }
    EXPECT_NE(text.find("startxref\n" + std::to_string(xref) + "\n%%EOF\n"), std::string::npos);
}

TEST(Jbig2Pdf, ContentLineAndStreams)
{
    EncoderFixture f;
    Jbig2Dec dec;
    const Bitmap page = noisePage(100, 50, 0.05, 3);
    const fs::path pdf = dec.dir() / "small.pdf";
    ASSERT_EQ(zelk_jbig2_enc_img_compress_bw_to_pdf(f.encoder, 50, 100, page.stride, 0, 1, page.bits.data(),
                                                    pdf.string().c_str()), 0);
    const auto bytes = readFile(pdf);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("<< /Length 29\n>>\nstream\nq 100 0 0 50 0 0 cm /Im1 Do Q\nendstream\n"), std::string::npos);
    EXPECT_NE(text.find("/MediaBox [ 0 0 100 50 ]"), std::string::npos);
    // The globals stream is the dictionary segment; the image stream starts with page information.
    const size_t globals = text.find("4 0 obj\n<< /Length ");
    ASSERT_NE(globals, std::string::npos);
    const size_t g = text.find("stream\n", globals) + 7;
    EXPECT_EQ(be32(bytes, g), 0u);    // segment 0
    EXPECT_EQ(bytes[g + 4] & 0x3F, 0); // symbol dictionary
    const size_t image = text.find("/BitsPerComponent 1\n>>\nstream\n") + 30;
    EXPECT_EQ(be32(bytes, image), 1u);
    EXPECT_EQ(bytes[image + 4] & 0x3F, 48);
    EXPECT_EQ(text.find(std::string("\x00\x00\x00\x03\x31", 5)), std::string::npos); // no end of page
    EXPECT_EQ(run("qpdf --check '" + pdf.string() + "' >/dev/null"), 0);
}

TEST(Jbig2Pdf, RefusalsCreateNoFile)
{
    EncoderFixture f;
    Jbig2Dec dec;
    const Bitmap page = noisePage(40, 40, 0.1, 2);
    const fs::path pdf = dec.dir() / "none.pdf";
    zelk_jbig2_enc_set_compression_mode(f.encoder, 0);
    EXPECT_EQ(zelk_jbig2_enc_img_compress_bw_to_pdf(f.encoder, 40, 40, page.stride, 300, 1, page.bits.data(),
                                                    pdf.string().c_str()), ZELK_JBIG2_PDF_NEEDS_SYMBOL_MODE);
    EXPECT_FALSE(fs::exists(pdf));
    zelk_jbig2_enc_set_compression_mode(f.encoder, 1);
    const std::string unwritable = (dec.dir() / "missing" / "x.pdf").string();
    EXPECT_EQ(zelk_jbig2_enc_img_compress_bw_to_pdf(f.encoder, 40, 40, page.stride, 300, 1, page.bits.data(),
                                                    unwritable.c_str()), ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED);
    f.config.fail_process = true;
    EXPECT_EQ(zelk_jbig2_enc_img_compress_bw_to_pdf(f.encoder, 40, 40, page.stride, 300, 1, page.bits.data(),
                                                    pdf.string().c_str()), ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(f.memory.liveBlocks(), 1u);
}
