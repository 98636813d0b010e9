#include "same_proba.h"
#include "base/basic_exception.h"
#include "serial/Load.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using common::ExtendedUnicode;
using ocr::SameProba;

namespace {

namespace fs = std::filesystem;

using bridge_test::scratch;
using bridge_test::scratch_dir;

SameProba from_text(const std::string& text, const std::vector<std::pair<ExtendedUnicode, double>>* charset = nullptr,
                    bool fullwidth = false, std::vector<ExtendedUnicode>* accepted = nullptr,
                    std::ostream* rejected = nullptr)
{
    const fs::path p = scratch("source.txt");
    std::ofstream(p, std::ios::binary) << text;
    SameProba t;
    t.extract(p.string(), fullwidth, charset, accepted, rejected);
    return t;
}

std::vector<wchar_t> codes(const SameProba::Group* g)
{
    std::vector<wchar_t> out;
    if (g)
        for (const auto& c : *g)
            out.push_back(c.code);
    return out;
}

TEST(SameProba, SourceTexts)
{
    for (const char* empty : {"", "// a comment\n//another\r\n"}) {
        SameProba t = from_text(empty);
        EXPECT_EQ(t.table().sizePointersArray_, 0);
        EXPECT_EQ(t.get_list_same_proba_character(L'a'), nullptr);
        EXPECT_EQ(t.normalize(L"abc"), L"abc");
    }

    SameProba ill = from_text("\xEF\xBB\xBFIl1\r\n");
    for (wchar_t c : {L'I', L'l', L'1'})
        EXPECT_EQ(codes(ill.get_list_same_proba_character(c)), (std::vector<wchar_t>{L'1', L'I', L'l'}));
    EXPECT_EQ(ill.normalize(L"Il1x"), L"111x");
    EXPECT_TRUE(ill.are_same_proba(L'l', L'I'));
    EXPECT_EQ(ill.table().sizePointersArray_, 4);

    SameProba mono = from_text("#monodirectional:  0Oo\n");
    EXPECT_EQ(codes(mono.get_list_same_proba_character(L'0')), (std::vector<wchar_t>{L'0', L'O', L'o'}));
    EXPECT_TRUE(mono.are_same_proba(L'0', L'o'));
    EXPECT_FALSE(mono.are_same_proba(L'o', L'0'));
    EXPECT_EQ(mono.get_list_same_proba_character(L'O'), nullptr);

    SameProba aab = from_text("aab");
    EXPECT_EQ(codes(aab.get_list_same_proba_character(L'a')), (std::vector<wchar_t>{L'a', L'b'}));
    EXPECT_EQ(codes(aab.get_list_same_proba_character(L'b')), (std::vector<wchar_t>{L'a', L'a', L'b'}));

    SameProba rot = from_text("rotated(x)y");
    const auto* g = rot.get_list_same_proba_character(ExtendedUnicode(L'x', true));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->size(), 2u);
    EXPECT_EQ(rot.get_list_same_proba_character(ExtendedUnicode(L'x', false)), nullptr);

    SameProba plain = from_text("rotated\n");
    EXPECT_EQ(plain.table().values.size(), 6u); // r, o, t, a, e, d

    SameProba hash = from_text("#a\n/b\n");
    EXPECT_NE(hash.get_list_same_proba_character(L'#'), nullptr);
    EXPECT_NE(hash.get_list_same_proba_character(L'/'), nullptr);

    for (const char* keys : {"a", "ab", "abc"}) {
        SameProba t = from_text(keys);
        const int n = int(std::string(keys).size());
        EXPECT_EQ(t.table().sizePointersArray_, int(n * 1.5));
    }
}

TEST(SameProba, BadSourceTexts)
{
    try {
        from_text("rotated(xy");
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "syntax error, found: rotated(xy") << e.what();
    }
    try {
        from_text("bad \xff utf8");
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("File encoding error (not utf8): ", 0), 0u) << e.what();
    }
    SameProba t;
    EXPECT_THROW(t.extract((scratch("none") / "missing.txt").string(), false), common::KitError);
}

TEST(SameProba, CharsetFiltering)
{
    const std::vector<std::pair<ExtendedUnicode, double>> charset = {{L'A', 1}, {L'B', 1}};
    std::vector<ExtendedUnicode> accepted;
    std::ostringstream rejected;
    SameProba t = from_text("A\xEF\xBC\xA1zB\n#monodirectional:yAB\nqz\n", &charset, true, &accepted, &rejected);
    EXPECT_EQ(codes(t.get_list_same_proba_character(L'A')), (std::vector<wchar_t>{L'A', L'B', 0xFF21}));
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].code, 0xFF21);
    EXPECT_EQ(t.get_list_same_proba_character(L'y'), nullptr);
    EXPECT_EQ(rejected.str(), "q\ny\nz\n");

    std::ostringstream rejected2;
    SameProba strict = from_text("A\xEF\xBC\xA1", &charset, false, nullptr, &rejected2);
    EXPECT_EQ(rejected2.str(), "\xEF\xBC\xA1\n");
}

TEST(SameProba, FilesRoundTrip)
{
    SameProba t = from_text("Il1\n#monodirectional: 0Oo\nrotated(x)y\n<&\n\xe2\x82\xac\xc3\xa9\n");
    for (const char* name : {"table.xml", "table.bin"}) {
        const fs::path p = scratch(name);
        t.save(p.string());
        SameProba back;
        back.load(p.string());
        EXPECT_EQ(back.table().sizePointersArray_, t.table().sizePointersArray_);
        ASSERT_EQ(back.table().values.size(), t.table().values.size());
        for (const auto& [key, group] : t.table().values) {
            const auto* g = back.get_list_same_proba_character(key);
            ASSERT_NE(g, nullptr) << name;
            EXPECT_EQ(*g, group);
        }
        EXPECT_EQ(back.normalize(L"Il1O<"), t.normalize(L"Il1O<"));
    }
    const fs::path xml = scratch("table.xml");
    EXPECT_EQ(std::system(("xmllint --noout " + xml.string() + " >/dev/null 2>&1").c_str()), 0);

    SameProba empty;
    empty.save(scratch("empty.bin").string());
    SameProba e;
    e.load(scratch("empty.bin").string());
    EXPECT_EQ(e.table().sizePointersArray_, 0);
}

int load_code(const fs::path& p)
{
    try {
        SameProba t;
        t.load(p.string());
    } catch (const common::BasicException& e) {
        return e.code();
    }
    return 0;
}

std::string bytes_of(std::initializer_list<uint32_t> words)
{
    std::string out;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k)
            out.push_back(char((w >> (8 * k)) & 0xFF));
    return out;
}

TEST(SameProba, BadFilesAreRefused)
{
    EXPECT_EQ(load_code(scratch("missing.bin")), zelk_serialization::LOAD_FILE_NOT_FOUND);
    EXPECT_EQ(load_code(scratch("table.txt")), zelk_serialization::LOAD_UNSUPPORTED_EXTENSION);
    EXPECT_EQ(load_code(scratch("table.XML")), zelk_serialization::LOAD_UNSUPPORTED_EXTENSION);
    SameProba t;
    EXPECT_THROW(t.save(scratch("out.txt").string()), common::BasicException);
    EXPECT_FALSE(fs::exists(scratch("out.txt")));

    // One entry: key 'a', a group of one member 'a'.
    std::string entry = bytes_of({0}) + std::string("a\0\0", 3) + bytes_of({1}) + bytes_of({0}) + std::string("a\0\0", 3);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"version 2", bytes_of({2, 0, 1, 1}) + entry},
        {"truncated header", bytes_of({3, 0}).substr(0, 6)},
        {"count beyond the file", bytes_of({3, 0, 1, 1000000})},
        {"group beyond the file", bytes_of({3, 0, 1, 1}) + bytes_of({0}) + std::string("a\0\0", 3) + bytes_of({0x7fffffff})},
        {"zero buckets with entries", bytes_of({3, 0, 0, 1}) + entry},
        {"negative buckets", bytes_of({3, 0, 0xffffffff, 1}) + entry},
        {"cut entry", (bytes_of({3, 0, 1, 1}) + entry).substr(0, 20)},
    };
    for (const auto& [label, content] : cases) {
        const fs::path p = scratch("bad.bin");
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(load_code(p), zelk_serialization::LOAD_READ_FAILED) << label;
    }
    const fs::path good = scratch("good.bin");
    std::ofstream(good, std::ios::binary | std::ios::trunc) << bytes_of({3, 0, 1, 1}) + entry;
    EXPECT_EQ(load_code(good), 0);

    // More keys in one bucket than its 16-bit count holds: refused, not wrapped.
    std::string crowded = bytes_of({3, 0, 1, 40000});
    for (uint32_t k = 0; k < 40000; ++k)
        crowded += bytes_of({0}) + std::string(1, char(k & 0xFF)) + std::string(1, char(k >> 8)) + std::string(1, '\0') +
                   bytes_of({0});
    std::ofstream(good, std::ios::binary | std::ios::trunc) << crowded;
    EXPECT_EQ(load_code(good), zelk_serialization::LOAD_READ_FAILED);

    const fs::path noversion = scratch("noversion.xml");
    std::ofstream(noversion, std::ios::trunc) << "<?xml version=\"1.0\"?>\n<!-- -->\n<root>\n\t<same_probas>\n"
                                                 "\t\t<same_proba_table version=\"0\">\n</same_proba_table></same_probas></root>\n";
    EXPECT_EQ(load_code(noversion), zelk_serialization::LOAD_READ_FAILED);
}

TEST(SameProba, CodesAboveTheBasicPlaneAreRefused)
{
    const fs::path src = scratch("wide_src.txt");
    std::ofstream(src, std::ios::binary | std::ios::trunc) << "a";
    for (const char* name : {"wide.xml", "wide.bin"}) {
        // A mapping added before extract joins the table that extract builds.
        SameProba w;
        w.add_or_insert_mapping(ExtendedUnicode(wchar_t(0x1F600)), {ExtendedUnicode(wchar_t(0x1F600))});
        w.extract(src.string(), false);
        ASSERT_NE(w.get_list_same_proba_character(ExtendedUnicode(wchar_t(0x1F600))), nullptr);
        EXPECT_THROW(w.save(scratch(name).string()), common::KitError) << name;
        EXPECT_FALSE(fs::exists(scratch(name))) << name;
    }
}

TEST(SameProba, ExtendCharacterSet)
{
    SameProba t = from_text("Il1\n");
    common::CharacterSet set;
    set.push(ExtendedUnicode(L'I'));
    const common::CharacterSet out = t.extend_character_set(set);
    EXPECT_TRUE(out.contains(ExtendedUnicode(L'l')));
    EXPECT_TRUE(out.contains(ExtendedUnicode(L'1')));
    EXPECT_FALSE(out.contains(ExtendedUnicode(L'x')));
    const common::CharacterSet full = t.extend_character_set(common::CharacterSet(true));
    EXPECT_TRUE(full.contains(ExtendedUnicode(L'1')));
}

} // namespace
