#include "base/basic_exception.h"
#include "text/CharacterSet.h"
#include "text/TextFileSource.h"
#include "text/Vietnamese.h"

#include <boost/filesystem.hpp>
#include <fstream>
#include <gtest/gtest.h>

using namespace common;
namespace fs = boost::filesystem;

namespace {

std::vector<ExtendedUnicode> members(const CharacterSet& s)
{
    std::vector<ExtendedUnicode> v;
    s.export_to_unicode_vector(v);
    return v;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / fs::unique_path("charset-%%%%-%%%%");
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

} // namespace

TEST(CharacterSet, SyntaxOfPush)
{
    struct Case {
        std::wstring text;
        bool rotated;
        std::vector<ExtendedUnicode> expected;
    } cases[] = {
        { L"x rotated(-)", false, { { L'-', false }, { L'-', true }, { L'x', false } } },
        { L"rotate", false, { { L'a', false }, { L'e', false }, { L'o', false }, { L'r', false }, { L't', false } } },
        { L"  //ab", false, { { L'/', false }, { L'a', false }, { L'b', false } } },
        { L"//ab\nc", false, { { L'c', false } } },
        { L"//ab", false, {} },
        { L"a\r\n//x\nb", false, { { L'a', false }, { L'b', false } } },
        { L"ab", true, { { L'a', false }, { L'a', true }, { L'b', false }, { L'b', true } } },
        { std::wstring(1, wchar_t(0x1F600)) + L"a" + wchar_t(-3), false, { { L'a', false } } },
    };
    for (auto& c : cases) {
        CharacterSet s(false);
        s.push(c.text, c.rotated);
        EXPECT_EQ(members(s), c.expected);
    }
    for (std::wstring bad : { L"rotated(-", L"rotated(", L"arotated(bc" }) {
        CharacterSet s(false);
        try {
            s.push(bad, false);
            ADD_FAILURE();
        } catch (const common::KitError& kit_error) {
            const char* e = kit_error.what();
            EXPECT_STREQ(e, "error in CharacterSet, wrong missing closing parenthesis after rotated keyword");
        }
    }
}

TEST(CharacterSet, SetTextFormAndOperators)
{
    CharacterSet all;
    all.set(L"", false);
    EXPECT_TRUE(all.is_full());
    EXPECT_EQ(all.to_wstring(false, false), L"");
    EXPECT_TRUE(all.contains({ L' ', false }));
    EXPECT_TRUE(members(all).empty());

    CharacterSet ab;
    ab.set(L"ba", false);
    EXPECT_EQ(ab.to_wstring(false, true), L" ab");

    CharacterSet abj;
    abj.push(L"ABJ", false);
    EXPECT_EQ(abj.to_wstring(false, false), L"AB\nJ\n");
    CharacterSet rot;
    rot.push({ L'x', true });
    rot.push({ L'y', true });
    rot.push({ L'y', false });
    EXPECT_EQ(rot.to_wstring(false, true), L"rotated(x)yrotated(y)");
    EXPECT_EQ(rot.to_wstring(true, true), L"xy");
    CharacterSet last;
    last.push({ wchar_t(0xFFFF), false });
    EXPECT_EQ(last.to_wstring(false, false), std::wstring(1, wchar_t(0xFFFF)));

    CharacterSet restricted(false), unrestricted(true);
    restricted.push(L"q", false);
    EXPECT_TRUE((restricted | unrestricted).is_full());
    EXPECT_FALSE((restricted & unrestricted).is_full());
    EXPECT_TRUE((restricted & unrestricted).contains({ L'q', false }) == false);
    CharacterSet sameBitsOtherFlag(true);
    sameBitsOtherFlag.push(L"q", false);
    EXPECT_NE(restricted, sameBitsOtherFlag);
    EXPECT_EQ(restricted, CharacterSet(restricted));
}

TEST(CharacterSet, FilesAndLearning)
{
    TempDir dir;
    const auto file = dir.write("set.txt", "\xEF\xBB\xBF" "ab\r\n//zz\nc\xC3\xA9\n");
    CharacterSet s(file, false);
    EXPECT_FALSE(s.is_full());
    EXPECT_EQ(s.to_wstring(false, true), L"abc\xE9");

    dir.write("one.csv", "x,y\n");
    dir.write("two.txt", "z\n");
    dir.write("skip.dat", "q\n");
    CharacterSet learned(true);
    learned.learn(dir.path);
    EXPECT_FALSE(learned.is_full());
    EXPECT_TRUE(learned.contains({ L',', true }));
    EXPECT_TRUE(learned.contains({ L'z', true }));
    EXPECT_FALSE(learned.contains({ L'q', false }));

    const auto bad = dir.write("bad.txt", "a\xC3");
    EXPECT_THROW(CharacterSet(bad, false), common::KitError);
    try {
        CharacterSet missing(fs::path("no-such-file.txt"), false);
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("creation of easy_file_sink failed for file: /", 0), 0u) << e.what();
    }
}

TEST(TextFileSource, ModesAndLines)
{
    TempDir dir;
    const auto file = dir.write("lines.txt", "one\r\ntwo\n");
    TextFileStream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "one\r");
    std::getline(in, line);
    EXPECT_EQ(line, "two");
    boost::iostreams::easy_file_source<char> device;
    EXPECT_THROW(device.init(file, std::ios_base::out), common::KitError);
}

TEST(Vietnamese, ComposingAndSplitting)
{
    const CharacterSet all(true);
    CharacterSet withoutAacute(false);
    withoutAacute.push(L"ab", false);
    const Language vi(VIETNAMESE), fr(FRENCH);
    struct Case {
        std::wstring in;
        bool drop;
        const CharacterSet* allowed;
        std::wstring out;
    } cases[] = {
        { L"a\x301", false, &all, L"\xE1" },
        { L"a\x301", false, &withoutAacute, L"a" },
        { L"a\x301", true, &withoutAacute, L"a" },
        { L"b\x301", true, &all, L"b" },
        { L"b\x301", false, &all, L"b\x301" },
        { L"\x301", true, &all, L"\x301" },
        { L"a\x302\x301", false, &all, L"\x1EA5" },
        { L"a\x301\x302", false, &all, L"\xE1\x302" },
        { L"a\x301\x302", true, &all, L"\xE1" },
        { L"a\x304", true, &all, L"a\x304" },
        { L"", true, &all, L"" },
    };
    for (auto& c : cases)
        EXPECT_EQ(add_composed_characters(c.in, vi, c.drop, *c.allowed), c.out);
    EXPECT_EQ(add_composed_characters(L"a\x301", fr, true, all), L"a\x301");
    EXPECT_EQ(remove_composed_characters(L"\x1ED1\xF4", vi), L"\xF4\x301\xF4");
    EXPECT_EQ(remove_composed_characters(L"\x1ED1", fr), L"\x1ED1");

    CharacterSet marks(false);
    marks.push(L"a\x302\x301", false);
    CharacterSet composed = add_composed_characters(marks, vi);
    CharacterSet expected(false);
    expected.push(L"a\xE2\xE1", false);
    EXPECT_EQ(composed, expected);

    CharacterSet incomplete(false);
    incomplete.push(L"\x1EA5", false);
    EXPECT_FALSE(set_is_complete_wrt_composed_characters(incomplete, vi));
    EXPECT_TRUE(set_is_complete_wrt_composed_characters(incomplete, fr));
    complete_charset_wrt_composed_characters(incomplete, vi);
    CharacterSet completed(false);
    completed.push(L"\x1EA5\xE2", false);
    EXPECT_EQ(incomplete, completed);
    CharacterSet split = remove_composed_characters(completed, vi);
    CharacterSet splitExpected(false);
    splitExpected.push(L"\xE2\x301", false);
    EXPECT_EQ(split, splitExpected);
    EXPECT_EQ(VietnameseCombinations[119][0], 0x1EF5);
}
