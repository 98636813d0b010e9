// The compiled lexicon file: its exact bytes as the writer lays them out, its two storage kinds,
// and the reader's refusal of files that are missing, of another version, truncated or lying.
#include "lex_test_util.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

using namespace lextest;

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes deflate(const Bytes& in)
{
    Bytes out(compressBound(uLong(in.size())));
    uLongf n = uLongf(out.size());
    EXPECT_EQ(compress(out.data(), &n, in.data(), uLong(in.size())), Z_OK);
    out.resize(n);
    return out;
}

Bytes inflate(const uint8_t* in, size_t size, size_t expected)
{
    Bytes out(expected + 1);
    uLongf n = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, in, uLong(size)), Z_OK);
    out.resize(n);
    return out;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

struct Unpacked {
    std::string header; // text before the marker
    uint8_t kind = 0;
    uint32_t stored = 0, headLength = 0;
    Bytes head, tail, payload;
};

Unpacked unpack(const std::string& path)
{
    const std::string file = readAll(path);
    Unpacked u;
    const size_t m = file.find("\xEF\xBB\xBF");
    EXPECT_NE(m, std::string::npos);
    u.header = file.substr(0, m);
    const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + m + 3;
    u.kind = p[0];
    EXPECT_EQ(le32(p + 1), 2u);
    u.stored = le32(p + 5);
    u.headLength = le32(p + 9);
    u.head.assign(p + 13, p + 13 + u.headLength);
    u.tail.assign(p + 13 + u.headLength, reinterpret_cast<const uint8_t*>(file.data()) + file.size());
    if (u.kind == 0) {
        u.payload = inflate(u.head.data(), u.head.size(), u.stored);
        u.payload.insert(u.payload.end(), u.tail.begin(), u.tail.end());
    } else {
        Bytes z = inflate(u.head.data(), u.head.size(), u.stored * 2 + 64);
        z.insert(z.end(), u.tail.begin(), u.tail.end());
        u.payload = inflate(z.data(), z.size(), u.stored);
    }
    EXPECT_EQ(u.payload.size() + 1, u.stored);
    return u;
}

// A lexicon file around a payload, stored head-deflated.
Bytes fileImage(const Bytes& payload, const std::string& info = "*7*", uint32_t version = 2)
{
    Bytes f;
    const std::string header = "Copyright Zelk SA. 2024 " + info;
    f.assign(header.begin(), header.end());
    f.insert(f.end(), { 0xEF, 0xBB, 0xBF, 0 });
    put32(f, version);
    put32(f, uint32_t(payload.size() + 1));
    const Bytes head = deflate(payload);
    put32(f, uint32_t(head.size()));
    f.insert(f.end(), head.begin(), head.end());
    return f;
}

std::string loadError(const Folder& folder, const Bytes& image, int withLeaves = 0)
{
    const std::string path = folder.file("probe.zlex");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    lex_handle h = reinterpret_cast<lex_handle>(0x1);
    if (lex_load(path.c_str(), withLeaves, &h) == 1) {
        EXPECT_NE(h, reinterpret_cast<lex_handle>(0x1));
        lex_close(h);
        return "loaded";
    }
    EXPECT_EQ(h, reinterpret_cast<lex_handle>(0x1)); // a failed load leaves the handle alone
    std::string text = lex_getLastError();
    const size_t at = text.find(path);
    if (at != std::string::npos)
        text.erase(at, path.size()).insert(at, 1, 'P');
    return text;
}

// A plain payload: no rules, no expressions, then the given transitions.
Bytes plain(std::initializer_list<uint8_t> transitions)
{
    Bytes p(8, 0);
    p.insert(p.end(), transitions);
    return p;
}

std::string build(const Folder& folder, const std::string& words, int compress, std::string* error = nullptr)
{
    const std::string source = folder.write("words.txt", words);
    const std::string info = folder.write("info.txt", "Test lexicon *1*\n");
    const std::string out = folder.file("out.zlex");
    const int ok = lex_build(source.c_str(), out.c_str(), info.c_str(), compress, 0, nullptr, nullptr);
    if (error)
        *error = ok ? "" : lex_getLastError();
    return ok ? out : "";
}

} // namespace

TEST(LexiconFile, WriterLaysOutTheMinimalAutomatonBreadthFirst)
{
    Folder folder;
    const Unpacked u = unpack(build(folder, lines({ "cat", "cars", "car" }), 0));
    EXPECT_EQ(u.payload,
        (Bytes { 0, 0, 0, 0, 0, 0, 0, 0, // no rules, no expressions
            0x63, 0x40, 0x00, 0x01, 0x61, 0x40, 0x00, 0x02, // c, a
            0x72, 0x80, 0x00, 0x04, 0x74, 0xFF, 0xFF, 0xFE, // r (terminal), t (last, no target)
            0x73, 0xFF, 0xFF, 0xFE })); // s
    EXPECT_EQ(u.header.rfind("Copyright Zelk SA. ", 0), 0u);
    EXPECT_NE(u.header.find("*1*"), std::string::npos);
    EXPECT_EQ(u.kind, 0);
    // The head block deflates the first twentieth of the image before storage (header text,
    // marker, kind byte and payload); the rest of the payload follows raw.
    const size_t image = u.header.size() + 3 + 1 + u.payload.size();
    EXPECT_EQ(inflate(u.head.data(), u.head.size(), u.stored).size(), image / 20);
    EXPECT_EQ(Bytes(u.payload.begin() + long(image / 20), u.payload.end()), u.tail);
}

TEST(LexiconFile, SmallPayloadStandsWholeInTheHeadBlock)
{
    Folder folder;
    const std::string source = folder.write("words.txt", "ab\n");
    const std::string info = folder.write("info.txt", std::string(2000, '-') + "*3*");
    const std::string out = folder.file("out.zlex");
    ASSERT_EQ(lex_build(source.c_str(), out.c_str(), info.c_str(), 0, 0, nullptr, nullptr), 1) << lex_getLastError();
    const Unpacked u = unpack(out);
    EXPECT_TRUE(u.tail.empty());
    EXPECT_EQ(u.payload, plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE }));
}

TEST(LexiconFile, OneWordLexicon)
{
    Folder folder;
    const Unpacked u = unpack(build(folder, "ab\n", 0));
    EXPECT_EQ(u.payload, plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE }));
}

TEST(LexiconFile, FullyDeflatedStorageKeepsASmallStreamWholeInTheTail)
{
    Folder folder;
    const Unpacked u = unpack(build(folder, "ab\n", 1));
    EXPECT_EQ(u.kind, 1);
    // The head block deflates the first twentieth of the deflated payload, the tail holds the
    // rest of it; for this payload the head block is a stream of at most one byte.
    const Bytes headBytes = inflate(u.head.data(), u.head.size(), 64);
    EXPECT_EQ(headBytes.size(), (headBytes.size() + u.tail.size()) / 20);
    EXPECT_LE(headBytes.size(), 1u);
    EXPECT_EQ(u.payload, plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE }));
    lex_handle h = nullptr;
    ASSERT_EQ(lex_load(folder.file("out.zlex").c_str(), 0, &h), 1) << lex_getLastError();
    EXPECT_EQ(lex_find_fast(h, "ab"), 1);
    EXPECT_EQ(lex_getIdentifier(h), 1);
    lex_close(h);
}

TEST(LexiconFile, BigPayloadSplitsBetweenHeadAndTail)
{
    Folder folder;
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i)
        words.push_back(std::string("w").append(std::to_string(i * 7919 % 100003)));
    for (int compress : { 0, 1 }) {
        const Unpacked u = unpack(build(folder, lines(words), compress));
        EXPECT_FALSE(u.tail.empty());
        lex_handle h = nullptr;
        ASSERT_EQ(lex_load(folder.file("out.zlex").c_str(), 0, &h), 1) << lex_getLastError();
        for (const auto& w : words)
            ASSERT_EQ(lex_find_fast(h, w.c_str()), 1) << w;
        EXPECT_EQ(lex_find_fast(h, "w"), 0);
        lex_close(h);
    }
}

TEST(LexiconFile, ReaderRefusesWhatIsNotALexiconFile)
{
    Folder folder;
    const Bytes good = fileImage(plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE }));
    ASSERT_EQ(loadError(folder, good), "loaded");
    const std::string tail = " Please re-create the lexicon with a correct version file.";
    struct Case {
        const char* what;
        Bytes image;
        std::string error;
    };
    Bytes noStar = good;
    std::replace(noStar.begin(), noStar.end(), uint8_t('*'), uint8_t('#'));
    const std::vector<Case> cases = {
        { "marker without asterisks", noStar,
            "FileWriteBuffer : The file - Pdoes not fit with the normal format. An identification number is missing."
                + tail },
        { "one asterisk", fileImage(plain({}), "*7"),
            "FileWriteBuffer : The file - P does not fit with the normal format. An identification number is missing."
                + tail },
        { "identification not a number", fileImage(plain({}), "*7a*"),
            "FileWriteBuffer : The file - P does not fit with the normal format. The identification number does not "
            "fit "
            "with a number."
                + tail },
        { "version 3", fileImage(plain({ 0x61, 0xFF, 0xFF, 0xFE }), "*7*", 3),
            "FileWriteBuffer : The file - P has been created with a different version of the library. \n          "
            "Please "
            "create a new lexicon with this library." },
        { "no marker", Bytes { '*', '1', '*', 0, 0, 0 },
            "FileWriteBuffer : The file - P does not fit with the normal format." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(folder, c.image), c.error) << c.what;
    lex_handle h = nullptr;
    EXPECT_EQ(lex_load(folder.file("missing.zlex").c_str(), 0, &h), 0);
    EXPECT_EQ(std::string(lex_getLastError()), "BinaryFileReader : file not found - " + folder.file("missing.zlex"));
    // A later success leaves the text of the failure in place.
    const std::string path = folder.file("good.zlex");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), long(good.size()));
    ASSERT_EQ(lex_load(path.c_str(), 0, &h), 1);
    EXPECT_EQ(std::string(lex_getLastError()), "BinaryFileReader : file not found - " + folder.file("missing.zlex"));
    EXPECT_EQ(lex_getIdentifier(h), 7);
    lex_close(h);
}

// Every count, length and transition of the file is checked before use: a file that lies about
// any of them is refused with the format message, never read past its end or walked for ever.
TEST(LexiconFile, CorruptFilesAreRefusedWithTheFormatMessage)
{
    Folder folder;
    const std::string notFit = "FileWriteBuffer : The file - P does not fit with the normal format.";
    const Bytes word = { 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE };
    auto payloadWith = [&](std::initializer_list<uint8_t> head) {
        Bytes p(head);
        p.insert(p.end(), word.begin(), word.end());
        return p;
    };
    struct Case {
        const char* what;
        Bytes payload;
        int withLeaves;
    };
    const std::vector<Case> cases = {
        { "rule count past the end", { 2, 0, 0, 0, 'a', 'c', 'c', 'e', 'n', 't', ' ' }, 0 },
        { "rule word without terminator", { 1, 0, 0, 0, 'a', 'c' }, 0 },
        { "expression count past the end", payloadWith({ 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F }), 0 },
        { "counted string past the end", payloadWith({ 0, 0, 0, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF }), 0 },
        { "target past the array", plain({ 0x61, 0x40, 0x00, 0x09, 0x62, 0xFF, 0xFF, 0xFE }), 0 },
        { "target inside a list",
            plain({ 0x61, 0x00, 0x00, 0x03, 0x62, 0xFF, 0xFF, 0xFE, 0x63, 0xBF, 0xFF, 0xFE, 0x64, 0xFF, 0xFF, 0xFE }),
            0 },
        { "target back to the root", plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0x40, 0x00, 0x00 }), 0 },
        { "cycle between two lists", plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0x40, 0x00, 0x02, 0x63, 0x40, 0x00, 0x01 }),
            0 },
        { "last list never ends", plain({ 0x61, 0x00, 0x00, 0x01, 0x62, 0x3F, 0xFF, 0xFE }), 0 },
        { "value count past the end", { 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'a', ' ' }, 1 },
        { "transition bytes past the end", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0 }, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(folder, fileImage(c.payload), c.withLeaves), notFit) << c.what;

    // The storage header: a lying payload length or head length, a damaged or cut head block.
    const Bytes good = fileImage(plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0xFF, 0xFF, 0xFE }));
    const uint8_t marker[3] = { 0xEF, 0xBB, 0xBF };
    const size_t header = size_t(std::search(good.begin(), good.end(), marker, marker + 3) - good.begin()) + 3;
    ASSERT_LT(header, good.size());
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    Bytes damaged = good;
    damaged[header + 13 + 3] ^= 0x55;
    for (const auto& [what, image] : std::vector<std::pair<const char*, Bytes>> {
             { "payload longer than stored", patched(header + 5, 100) },
             { "payload shorter than stored", patched(header + 5, 4) },
             { "huge payload length", patched(header + 5, 0xFFFFFFFF) },
             { "head length past the end", patched(header + 9, 1000) },
             { "damaged head block", damaged },
             { "cut in the storage header", Bytes(good.begin(), good.begin() + long(header) + 7) },
             { "cut in the head block", Bytes(good.begin(), good.end() - 3) },
         })
        EXPECT_EQ(loadError(folder, image), notFit) << what;
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_NE(loadError(folder, Bytes(good.begin(), good.begin() + long(cut))), "loaded") << cut;
}

TEST(LexiconFile, RulesSectionIsCheckedAsTheLoaderReadsIt)
{
    Folder folder;
    auto rules = [](std::initializer_list<const char*> words) {
        Bytes p;
        put32(p, uint32_t(words.size()));
        for (const char* w : words) {
            p.insert(p.end(), w, w + std::strlen(w));
            p.push_back(' ');
        }
        put32(p, 0);
        p.insert(p.end(), { 0x61, 0xFF, 0xFF, 0xFE });
        return fileImage(p);
    };
    struct Case {
        Bytes image;
        std::string error;
    };
    const std::string compoundText
        = "The Compound rule must have a parameter that tells the maximum number of parts in "
          "a word.\nThe syntax is :\n$ compound:3\n";
    const std::vector<Case> cases = {
        { rules({ "capitalize", "compound:2", "accent", "special_char", "prefix_affix", "capitalize_turkic" }),
            "The application has detected a number of rules to apply greater than the number of existing rules. Please "
            "check your source file." },
        { rules({ "capitalize", "compound:2", "accent", "special_char", "prefix_affix" }), "loaded" },
        { rules({ "capitalize", "capitalize" }),
            "The rule capitalize has already been added. Please check your source dictionary file" },
        { rules({ "capitalize", "capitalize_turkic" }), "loaded" },
        { rules({ "compound:0" }), compoundText },
        { rules({ "accent:3", "compound" }), compoundText },
        { rules({ "plural" }), "The rule plural doesn't exist. Please check your source dictionary file" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(folder, c.image), c.error);
}

TEST(LexiconFile, AttributeLimitIsAThousand)
{
    Folder folder;
    auto withAttributes = [](uint32_t n) {
        Bytes p(8, 0);
        put32(p, n);
        for (uint32_t i = 0; i < std::min<uint32_t>(n, 1000); ++i) {
            put32(p, 0);
            p.insert(p.end(), { 'a', ' ' });
        }
        put32(p, 8);
        p.insert(p.end(), { 0x61, 0xC0, 0x00, 0x00 });
        return fileImage(p);
    };
    EXPECT_EQ(loadError(folder, withAttributes(1000), 1), "loaded");
    EXPECT_EQ(loadError(folder, withAttributes(1001), 1),
        "The application has found more than 1000 attributes. Maybe your dictionary file is corrupted.");
}

namespace
{

// Random lists of transitions whose targets name list starts (never the root): loaded exactly
// when following every walk from every list, one at a time, never comes back to a list on its
// own way.
struct RandomAutomaton {
    Bytes transitions;
    bool acyclic;
};

RandomAutomaton random_automaton(std::mt19937& rng)
{
    const int listCount = 1 + int(rng() % 12);
    std::vector<int> start, length;
    for (int l = 0, at = 0; l < listCount; ++l) {
        start.push_back(at);
        length.push_back(1 + int(rng() % 3));
        at += length.back();
    }
    // Mostly forward targets, as a writer lays them, and a backward one now and then.
    const bool backward = rng() % 2 == 0;
    std::vector<std::vector<int>> to(static_cast<size_t>(listCount));
    RandomAutomaton out;
    for (int l = 0; l < listCount; ++l)
        for (int k = 0; k < length[size_t(l)]; ++k) {
            int target = -1;
            if (listCount > 1 && rng() % 3 != 0) {
                const int t = 1 + int(rng() % size_t(listCount - 1));
                if (t > l || (backward && rng() % 4 == 0))
                    target = t;
            }
            const bool last = k + 1 == length[size_t(l)];
            const uint32_t value = target < 0 ? 0 : uint32_t(start[size_t(target)]);
            out.transitions.push_back(uint8_t('a' + k));
            out.transitions.push_back(uint8_t((last ? 0x40 : 0) | (target < 0 ? 0x20 : 0) | (value >> 16)));
            out.transitions.push_back(uint8_t(value >> 8));
            out.transitions.push_back(uint8_t(value));
            if (target >= 0)
                to[size_t(l)].push_back(target);
        }
    out.acyclic = true;
    for (int from = 0; from < listCount && out.acyclic; ++from) {
        std::vector<int> onWay;
        std::function<void(int)> follow = [&](int l) {
            if (std::find(onWay.begin(), onWay.end(), l) != onWay.end()) {
                out.acyclic = false;
                return;
            }
            onWay.push_back(l);
            for (int t : to[size_t(l)])
                if (out.acyclic)
                    follow(t);
            onWay.pop_back();
        };
        follow(from);
    }
    return out;
}

} // namespace

TEST(LexiconFile, AutomataWithACycleAreRefusedAndOthersLoad)
{
    Folder folder;
    std::mt19937 rng(2812);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        const RandomAutomaton a = random_automaton(rng);
        Bytes payload(8, 0);
        payload.insert(payload.end(), a.transitions.begin(), a.transitions.end());
        const std::string got = loadError(folder, fileImage(payload));
        EXPECT_EQ(got == "loaded", a.acyclic) << "round " << round << ": " << got;
        refused += !a.acyclic;
    }
    EXPECT_GT(refused, 30); // both kinds were tried
    EXPECT_LT(refused, 270);
}

// A list leading to itself, from its first transition or a later one, is a cycle, and so is one
// the root never reaches; a list reached again by another way, forward or backward, is not, nor
// is a list no way leads to.
TEST(LexiconFile, ListsReachedAgainLoadAndListsLeadingToThemselvesAreRefused)
{
    Folder folder;
    struct Case {
        const char* what;
        Bytes payload;
        bool loads;
    };
    const std::vector<Case> cases = {
        { "a list reached by two ways",
            plain({ 0x61, 0x00, 0x00, 0x02, 0x62, 0x40, 0x00, 0x03, 0x63, 0x40, 0x00, 0x03, 0x64, 0xE0, 0x00, 0x00 }),
            true },
        { "a backward target without a cycle",
            plain({ 0x61, 0x40, 0x00, 0x02, 0x62, 0xE0, 0x00, 0x00, 0x63, 0x40, 0x00, 0x01 }), true },
        { "a list leading to itself", plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0x40, 0x00, 0x01 }), false },
        { "a later transition of a list leading to its list",
            plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0x00, 0x00, 0x03, 0x63, 0x40, 0x00, 0x01, 0x64, 0xE0, 0x00, 0x00 }),
            false },
        { "a cycle the root never reaches",
            plain({ 0x61, 0xE0, 0x00, 0x00, 0x62, 0x40, 0x00, 0x02, 0x63, 0x40, 0x00, 0x01 }), false },
        { "a list no way leads to, leading on",
            plain({ 0x61, 0xE0, 0x00, 0x00, 0x62, 0x40, 0x00, 0x02, 0x63, 0xE0, 0x00, 0x00 }), true },
        { "a chain whose last list leads back into it",
            plain({ 0x61, 0x40, 0x00, 0x01, 0x62, 0x40, 0x00, 0x02, 0x63, 0x40, 0x00, 0x03, 0x64, 0x40, 0x00, 0x01 }),
            false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(folder, fileImage(c.payload)) == "loaded", c.loads) << c.what;
}
