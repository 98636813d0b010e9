// Makes the photo-like corpus: JPEG pictures of symbols from zint as a camera sees them (see
// kit/barcode/engine/tests/photo.h) and pictures without any symbol.
//   DIR/tune/*.jpg    for working on the readers
//   DIR/check/*.jpg   the same kinds of picture from other seeds, kept out of all tuning
//   DIR/nocode/*.jpg  text pages, desks, noise and packages: no reader may report anything there
//   DIR/manifest.tsv  part, file, family, kind, expected text (UTF-8), look; one line a symbol
// Usage: qbc_photo_corpus DIR [pictures per family and part]
#include "tests/photo.h"

#include <cstdio>
#include <string>

namespace {

std::string describe(const photo::Look& l)
{
    char b[200];
    std::snprintf(b, sizeof b, "m=%.1f a=%.0f k=%.2f c=%.1f b=%.1f n=%.0f p=%d i=%d g=%.1f gl=%.0f q=%d t=%.0f",
                  l.module, l.angle, l.keystone, l.curve, l.blur, l.noise, l.paper, l.ink, l.gradient, l.glare,
                  l.jpeg, l.margin);
    return b;
}

bool write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qbc_photo_corpus DIR [pictures per family and part]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int per_family = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const std::filesystem::path scratch = dir / ".scratch";
    FILE* manifest = nullptr;
    std::filesystem::create_directories(dir);
    manifest = std::fopen((dir / "manifest.tsv").c_str(), "w");
    if (!manifest)
        return 1;
    int failures = 0;
    for (const std::string part : {"tune", "check"}) {
        std::filesystem::create_directories(dir / part);
        auto emit = [&](const std::string& name, const photo::Picture& pic) {
            const std::string file = part + "/" + name + ".jpg";
            if (!write(dir / file, pic.jpeg))
                return false;
            for (const photo::SymbolSpec& s : pic.symbols)
                std::fprintf(manifest, "%s\t%s\t%s\t%s\t%s\t%s\n", part.c_str(), file.c_str(), s.family.c_str(),
                             s.kind.c_str(), s.expected.c_str(), describe(pic.look).c_str());
            return true;
        };
        for (const std::string& family : photo::families()) {
            for (int i = 0; i < per_family; ++i) {
                photo::Picture pic;
                const bool made = photo::family_picture(family, photo::seed_of(part, family, i), scratch, pic);
                char name[64];
                std::snprintf(name, sizeof name, "%s_%03d", family.c_str(), i);
                if (!made || !emit(name, pic)) {
                    std::fprintf(stderr, "%s/%s: not made\n", part.c_str(), name);
                    ++failures;
                }
            }
        }
        // Two or three symbols of any families on one picture.
        for (int i = 0; i < per_family; ++i) {
            photo::Rng r(photo::seed_of(part, "multi", i));
            photo::Picture pic;
            bool made = false;
            for (int attempt = 0; attempt < 5 && !made; ++attempt) {
                std::vector<photo::SymbolSpec> specs;
                for (int k = r.integer(2, 3); k > 0; --k) {
                    const auto& f = photo::families();
                    specs.push_back(photo::random_symbol(f[size_t(r.integer(0, int(f.size()) - 1))], r));
                }
                photo::Look l = photo::random_look(r, "multi");
                l.module = std::max(l.module, 2.0);
                made = photo::make_picture(specs, l, r, scratch, pic);
            }
            char name[64];
            std::snprintf(name, sizeof name, "multi_%03d", i);
            if (!made || !emit(name, pic)) {
                std::fprintf(stderr, "%s/%s: not made\n", part.c_str(), name);
                ++failures;
            }
        }
    }
    // Pictures without a symbol: 80 text pages, 70 desks, 50 textures and noise, 60 packages.
    std::filesystem::create_directories(dir / "nocode");
    static const char* kKinds[] = {"text", "desk", "noise", "package"};
    for (int i = 0; i < 260; ++i) {
        photo::Rng r(photo::seed_of("nocode", "picture", i));
        const int kind = i < 80 ? 0 : i < 150 ? 1 : i < 200 ? 2 : 3;
        char name[64];
        std::snprintf(name, sizeof name, "nocode/%s_%03d.jpg", kKinds[kind], i);
        if (!write(dir / name, photo::make_nocode_picture(kind, r)))
            ++failures;
        std::fprintf(manifest, "nocode\t%s\t-\t-\t\t-\n", name);
    }
    std::filesystem::remove_all(scratch);
    return std::fclose(manifest) == 0 && failures == 0 ? 0 : 1;
}
