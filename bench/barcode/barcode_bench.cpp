// The engine against zxing-cpp on the same pages in one run, both in this process:
//  - pages made by zint and qrencode (2 to 4 pixels per module, quarter turns, slants, blur and
//    noise), one-bit, read per symbology with that symbology asked for;
//  - photo_...: grey pictures as a camera takes them (tests/photo.h: any turn, perspective,
//    curvature, blur, uneven light, JPEG), every symbology asked for at once, as a camera
//    program does; photo_all is the time per picture over all of them;
//  - real_...: the real photographs of ../shared/data/barcode-photos (QBC_BENCH_PHOTOS names
//    another folder of the same form), per symbology and all together, every symbology asked
//    for at once; rows whose folder is missing are skipped;
//  - corpus_<part>_...: a corpus of tools/barcode_photos/make_photos.py named by QBC_BENCH_CORPUS,
//    per part (tune, check) and symbology, its pictures without a symbol as "nocode", every
//    symbology asked for at once.
// Counters: "read" is the share of symbols whose text came back; items are pages or pictures.
// At the end the ratio of our time to zxing-cpp's is printed for every row.
#include "utf8_append.h"
#include "qunebarcode.h"
#include "tests/photo.h"
#include "tests/photo_read.h"
#include "tests/synth.h"
#include "../ratio_reporter.h"

#define ZX_USE_UTF8 1 // text() as UTF-8
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Symbol {
    const char* name;
    const char* encoder;
    const char* data;
    int type, checksum;
    ZXing::BarcodeFormat format;
    const char* expected;
};

const Symbol kSymbols[] = {
    {"ean13", "-b EANX", "400638133393", 1, 0, ZXing::BarcodeFormat::EAN13, "4006381333931"},
    {"upca", "-b UPCA", "03600029145", 7, 0, ZXing::BarcodeFormat::UPCA, "036000291452"},
    {"code128", "-b CODE128", "Qune-128/abc", 16, -1, ZXing::BarcodeFormat::Code128, "Qune-128/abc"},
    {"code39", "-b CODE39", "CODE-39 42", 12, -1, ZXing::BarcodeFormat::Code39, "CODE-39 42"},
    {"code93", "-b CODE93", "Code93 test", 15, -1, ZXing::BarcodeFormat::Code93, "Code93 test"},
    {"i2of5", "-b C25INTER", "12345678", 10, 0, ZXing::BarcodeFormat::ITF, "12345678"},
    {"codabar", "-b CODABAR", "A40156B", 9, 0, ZXing::BarcodeFormat::Codabar, "A40156B"},
    {"pdf417", "-b PDF417", "PDF417 of the kit, 2026", 17, -1, ZXing::BarcodeFormat::PDF417, "PDF417 of the kit, 2026"},
    {"qr", "qr:-l M", "bytes: hello, world", 28, -1, ZXing::BarcodeFormat::QRCode, "bytes: hello, world"},
};

struct Condition {
    int ppm;
    double degrees, blur, noise;
};
const Condition kConditions[] = {{2, 0, 0, 0},   {3, 90, 0, 0},    {4, 180, 0, 0},      {3, 270, 0, 0},
                                 {3, 7, 0, 0},   {3, -10, 0, 0},   {3, 0, 0.8, 0.2},    {2, 0, 0.6, 0.15}};

struct Pages {
    std::vector<synth::Bits> bits;
    std::vector<std::vector<uint8_t>> gray;
};

bool matches(const std::string& t, const std::string& e)
{
    return t == e || (t.size() == e.size() + 1 && t[0] == '0' && t.substr(1) == e) ||
           (e.size() > 2 && t == e.substr(1, e.size() - 2));
}

const Pages& pages_of(size_t s)
{
    static std::vector<Pages> all(std::size(kSymbols));
    static std::vector<bool> made(std::size(kSymbols));
    if (made[s])
        return all[s];
    made[s] = true;
    const Symbol& sym = kSymbols[s];
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Condition& c : kConditions) {
        synth::Gray g;
        const std::string enc = sym.encoder;
        if (enc.rfind("qr:", 0) == 0) {
            if (!synth::read_qr_ascii(synth::run("qrencode -t ASCII -m 4 " + enc.substr(3) + " '" + sym.data + "'"), c.ppm, g))
                continue;
        } else {
            const std::string bmp = (dir / "z.bmp").string();
            const std::string cmd = "zint " + enc + " --scale=" + std::to_string(c.ppm / 2.0) + " -d '" + sym.data +
                                    "' -o '" + bmp + "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0 || !synth::read_bmp(bmp, g))
                continue;
        }
        g = synth::degrade(g, c.degrees, c.blur, c.noise, 7);
        synth::Bits b = synth::threshold(g);
        std::vector<uint8_t> gray(size_t(b.width) * size_t(b.height));
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                gray[size_t(y) * size_t(b.width) + size_t(x)] =
                    ((b.bits[size_t(y) * size_t(b.stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) ? 0 : 255;
        all[s].bits.push_back(std::move(b));
        all[s].gray.push_back(std::move(gray));
    }
    std::filesystem::remove_all(dir);
    return all[s];
}

struct Found {
    std::string text;
};

int32_t on_result(void* user, const void* text, int32_t length, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    auto* f = static_cast<Found*>(user);
    if (f->text.empty())
        f->text.assign(static_cast<const char*>(text), size_t(length));
    return 0;
}

void engine(benchmark::State& state, size_t s)
{
    const Pages& p = pages_of(s);
    const Symbol& sym = kSymbols[s];
    int read = 0;
    for (auto _ : state) {
        read = 0;
        for (const synth::Bits& b : p.bits) {
            Found f;
            dtct_handle* ctx = dtct_initialize();
            find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
            find_ha_barcode_set_type(h, 0, sym.type);
            if (sym.checksum >= 0)
                find_ha_barcode_set_checksum(h, 0, sym.checksum, sym.checksum);
            find_ha_barcode_set_orientation(h, 0, 15);
            dtct_set_image(ctx, b.bits.data(), b.width, b.height, b.stride, 300);
            dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
            dtct_set_handle_barcode_callback(ctx, &f);
            dtct_set_option(ctx, 37, 3);
            dtct_set_option(ctx, 40, 3);
            dtct_fbc_img_3(ctx, h, nullptr, nullptr);
            find_ha_barcode_handle_destroy(h);
            dtct_destroy_handle(ctx);
            read += matches(f.text, sym.expected);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
    state.counters["read"] = double(read) / double(std::max<size_t>(1, p.bits.size()));
}

void zxing(benchmark::State& state, size_t s)
{
    const Pages& p = pages_of(s);
    const Symbol& sym = kSymbols[s];
    ZXing::DecodeHints hints;
    hints.setFormats(sym.format);
    hints.setTryRotate(true);
    hints.setTryDownscale(false); // Debian's build asserts in its downscaling path
    int read = 0;
    for (auto _ : state) {
        read = 0;
        for (size_t i = 0; i < p.bits.size(); ++i) {
            const synth::Bits& b = p.bits[i];
            ZXing::ImageView view(p.gray[i].data(), b.width, b.height, ZXing::ImageFormat::Lum);
            const ZXing::Result r = ZXing::ReadBarcode(view, hints);
            read += r.isValid() && matches(r.text(), sym.expected);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
    state.counters["read"] = double(read) / double(std::max<size_t>(1, p.bits.size()));
}

// ---- photo-like pictures ----

constexpr int kPhotosPerFamily = 8;

struct Photo {
    std::string family;
    std::vector<std::string> expected;
    cv::Mat grey;
};

bool photo_matches(const std::string& t, const std::string& family, const std::string& e)
{
    if (t == e)
        return true;
    if ((family == "upca" || family == "ean13") && (t == "0" + e || (e[0] == '0' && t == e.substr(1))))
        return true;
    if (family == "upce" && t == e.substr(1))
        return true;
    return family == "codabar" && e.size() > 2 && t == e.substr(1, e.size() - 2);
}

// Pictures of every family from seeds of their own (neither the corpus' tuning part nor its
// check part), decoded from their JPEG bytes before any timing.
const std::vector<Photo>& photos()
{
    static std::vector<Photo> all;
    if (!all.empty())
        return all;
    const auto scratch = std::filesystem::temp_directory_path() / ("qbc_photo_bench_" + std::to_string(getpid()));
    for (const std::string& family : photo::families())
        for (int i = 0; i < kPhotosPerFamily; ++i) {
            photo::Picture pic;
            if (!photo::family_picture(family, photo::seed_of("bench", family, i), scratch, pic))
                continue;
            Photo p;
            p.family = family;
            for (const auto& s : pic.symbols)
                p.expected.push_back(s.expected);
            p.grey = cv::imdecode(pic.jpeg, cv::IMREAD_GRAYSCALE);
            all.push_back(std::move(p));
        }
    std::filesystem::remove_all(scratch);
    return all;
}

std::vector<std::string> zxing_photo(const cv::Mat& g)
{
    using F = ZXing::BarcodeFormat;
    ZXing::DecodeHints hints;
    hints.setFormats(F::EAN13 | F::EAN8 | F::UPCA | F::UPCE | F::Code128 | F::Code39 | F::Code93 | F::ITF |
                     F::Codabar | F::PDF417 | F::QRCode);
    hints.setTryDownscale(false); // Debian's build asserts in its downscaling path
    std::vector<std::string> texts;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(ZXing::ImageView(g.data, g.cols, g.rows, ZXing::ImageFormat::Lum), hints))
        if (r.isValid())
            texts.push_back(r.text());
    return texts;
}

template <class Reader>
void photo_bench(benchmark::State& state, const std::string& family, Reader reader)
{
    std::vector<const Photo*> set;
    for (const Photo& p : photos())
        if (family == "all" || p.family == family)
            set.push_back(&p);
    int read = 0, symbols = 0;
    for (auto _ : state) {
        read = symbols = 0;
        for (const Photo* p : set) {
            const std::vector<std::string> got = reader(p->grey);
            for (const std::string& e : p->expected) {
                ++symbols;
                read += std::any_of(got.begin(), got.end(), [&](const std::string& t) { return photo_matches(t, p->family, e); });
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.size()));
    state.counters["read"] = double(read) / double(std::max(1, symbols));
}

// ---- real photographs ----

// The manifest's escapes: \\ \t \n \r \xNN (a code point below 256) \u{X}.
std::string unescape(const std::string& e)
{
    std::string out;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i] != '\\' || i + 1 >= e.size()) {
            out += e[i];
            continue;
        }
        const char c = e[++i];
        if (c == 't' || c == 'n' || c == 'r') {
            out += c == 't' ? '\t' : c == 'n' ? '\n' : '\r';
        } else if (c == 'x' && i + 2 < e.size() + 1) {
            append_utf8(out, char32_t(std::stoul(e.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (c == 'u' && i + 1 < e.size() && e[i + 1] == '{') {
            const size_t end = e.find('}', i);
            append_utf8(out, char32_t(std::stoul(e.substr(i + 2, end - i - 2), nullptr, 16)));
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

// The tab-separated fields of a manifest line.
std::vector<std::string> tab_fields(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');)
        f.push_back(cell);
    return f;
}

std::string photo_folder()
{
    const char* env = std::getenv("QBC_BENCH_PHOTOS");
    return env ? env : QBC_BENCH_PHOTOS_DIR;
}

// Every photograph of the manifest, unpacked and decoded before any timing.
const std::vector<Photo>& real_photos()
{
    static std::vector<Photo> all;
    static bool loaded = false;
    if (loaded)
        return all;
    loaded = true;
    const std::string dir = photo_folder();
    std::ifstream manifest(dir + "/manifest.tsv");
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = tab_fields(line);
        if (f.size() < 3)
            continue;
        gzFile in = gzopen((dir + "/" + f[0]).c_str(), "rb");
        if (!in)
            continue;
        std::vector<uint8_t> bytes;
        uint8_t buf[65536];
        for (int n; (n = gzread(in, buf, sizeof buf)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        gzclose(in);
        Photo p;
        p.family = f[1];
        p.expected.push_back(unescape(f[2]));
        for (size_t k = 4; k < f.size(); ++k)
            p.expected.push_back(unescape(f[k]));
        p.grey = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
        if (!p.grey.empty())
            all.push_back(std::move(p));
    }
    return all;
}

// Only line breaks may differ: some readers give CR LF where others give LF.
bool real_matches(const std::string& t, const Photo& p)
{
    for (const std::string& e : p.expected)
        if (photo_matches(t, p.family, e))
            return true;
    return false;
}

template <class Reader>
void real_bench(benchmark::State& state, const std::string& family, Reader reader)
{
    std::vector<const Photo*> set;
    for (const Photo& p : real_photos())
        if (family == "all" || p.family == family)
            set.push_back(&p);
    if (set.empty()) {
        state.SkipWithError("no photographs in this folder");
        return;
    }
    int read = 0;
    for (auto _ : state) {
        read = 0;
        for (const Photo* p : set) {
            const std::vector<std::string> got = reader(p->grey);
            read += std::any_of(got.begin(), got.end(), [&](const std::string& t) { return real_matches(t, *p); });
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.size()));
    state.counters["read"] = double(read) / double(set.size());
}

// ---- a corpus of make_photos.py ----

struct CorpusPhoto {
    std::string part;
    Photo photo; // family of its first symbol, "nocode" without any; every symbol's texts
};

// The corpus's pictures, decoded before any timing: one entry a picture, its symbols' expected
// texts and alternates together (a picture of several symbols counts as read when any is).
const std::vector<CorpusPhoto>& corpus_photos()
{
    static std::vector<CorpusPhoto> all;
    static bool loaded = false;
    if (loaded)
        return all;
    loaded = true;
    const char* dir = std::getenv("QBC_BENCH_CORPUS");
    if (!dir)
        return all;
    std::ifstream manifest(std::string(dir) + "/manifest.tsv");
    std::map<std::string, size_t> index;
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = tab_fields(line);
        if (f.size() < 6)
            continue;
        auto [it, fresh] = index.emplace(f[1], all.size());
        if (fresh) {
            CorpusPhoto c;
            c.part = f[0];
            c.photo.family = f[2] == "-" ? "nocode" : f[2];
            c.photo.grey = cv::imread(std::string(dir) + "/" + f[1], cv::IMREAD_GRAYSCALE);
            all.push_back(std::move(c));
        }
        if (f[2] == "-" || (f[3].size() > 8 && f[3].compare(f[3].size() - 8, 8, "_partial") == 0))
            continue;
        Photo& p = all[it->second].photo;
        p.expected.push_back(unescape(f[4]));
        for (size_t k = 6; k < f.size(); ++k)
            if (f[k][0] != '~')
                p.expected.push_back(unescape(f[k]));
    }
    // Debian's zxing-cpp stops the process on an assertion on a few pictures (two results of
    // one symbol compared): those are tried in a child process first and left out for both
    // readers, so that both read the same pictures.
    size_t dropped = 0;
    std::vector<CorpusPhoto> kept;
    for (CorpusPhoto& c : all) {
        const pid_t child = fork();
        if (child == 0) {
            zxing_photo(c.photo.grey);
            _exit(0);
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            kept.push_back(std::move(c));
        else
            ++dropped;
    }
    all = std::move(kept);
    if (dropped)
        std::fprintf(stderr, "%zu corpus pictures left out: zxing-cpp stops on them\n", dropped);
    return all;
}

template <class Reader>
void corpus_bench(benchmark::State& state, const std::string& part, const std::string& family, Reader reader)
{
    std::vector<const Photo*> set;
    for (const CorpusPhoto& c : corpus_photos())
        if (c.part == part && (family == "all" || c.photo.family == family))
            set.push_back(&c.photo);
    if (set.empty()) {
        state.SkipWithError("no pictures");
        return;
    }
    int read = 0, with_symbols = 0;
    for (auto _ : state) {
        read = with_symbols = 0;
        for (const Photo* p : set) {
            const std::vector<std::string> got = reader(p->grey);
            if (p->family == "nocode") {
                read += got.empty(); // nothing reported counts as right
                continue;
            }
            ++with_symbols;
            read += std::any_of(got.begin(), got.end(), [&](const std::string& t) { return real_matches(t, *p); });
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.size()));
    state.counters["read"] = double(read) / double(set.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> names;
    std::vector<std::string> families = photo::families();
    families.push_back("all");
    for (const std::string& f : families) {
        names.push_back("photo_" + f);
        benchmark::RegisterBenchmark((names.back() + "_Ours").c_str(), [f](benchmark::State& s) { photo_bench(s, f, [](const cv::Mat& g) { return photo::engine_read(g); }); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((names.back() + "_ZXing").c_str(), [f](benchmark::State& s) { photo_bench(s, f, zxing_photo); })
            ->Unit(benchmark::kMillisecond);
    }
    std::vector<std::string> real_families;
    for (const Photo& p : real_photos())
        if (std::find(real_families.begin(), real_families.end(), p.family) == real_families.end())
            real_families.push_back(p.family);
    if (!real_families.empty())
        real_families.push_back("all");
    for (const std::string& f : real_families) {
        names.push_back("real_" + f);
        benchmark::RegisterBenchmark((names.back() + "_Ours").c_str(), [f](benchmark::State& s) { real_bench(s, f, [](const cv::Mat& g) { return photo::engine_read(g); }); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((names.back() + "_ZXing").c_str(), [f](benchmark::State& s) { real_bench(s, f, zxing_photo); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string part : {"tune", "check"}) {
        std::vector<std::string> corpus_families;
        for (const CorpusPhoto& c : corpus_photos())
            if (c.part == part &&
                std::find(corpus_families.begin(), corpus_families.end(), c.photo.family) == corpus_families.end())
                corpus_families.push_back(c.photo.family);
        if (!corpus_families.empty())
            corpus_families.push_back("all");
        for (const std::string& f : corpus_families) {
            names.push_back("corpus_" + part + "_" + f);
            benchmark::RegisterBenchmark((names.back() + "_Ours").c_str(), [part, f](benchmark::State& s) {
                corpus_bench(s, part, f, [](const cv::Mat& g) { return photo::engine_read(g); });
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((names.back() + "_ZXing").c_str(),
                                         [part, f](benchmark::State& s) { corpus_bench(s, part, f, zxing_photo); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (size_t s = 0; s < std::size(kSymbols); ++s) {
        names.emplace_back(kSymbols[s].name);
        benchmark::RegisterBenchmark((names.back() + "_Ours").c_str(), engine, s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((names.back() + "_ZXing").c_str(), zxing, s)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // The pages are made before any timing, so no first round carries the encoders' cost.
    for (size_t s = 0; s < std::size(kSymbols); ++s)
        pages_of(s);
    photos();
    RatioReporter reporter(names, {"ZXing"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
