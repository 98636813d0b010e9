// The result drawn as a Dia diagram: valid XML whatever the texts, each item once, ids unique,
// and a long chain drawn without deep recursion.
#include "result_dia_export.h"

#include "result_builder.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace
{

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool xml_valid(const std::filesystem::path& p)
{
    return std::system((std::string(XMLLINT) + " --noout " + p.string() + " 2>/dev/null").c_str()) == 0;
}

// Object ids of the diagram: each appears once.
bool ids_unique(const std::string& text, size_t* count)
{
    std::set<std::string> seen;
    const std::regex id(" id=\"(O[0-9]+)\"");
    *count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it, ++*count)
        if (!seen.insert((*it)[1].str()).second)
            return false;
    return true;
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ResultDia, AwkwardTextsGiveValidXmlAndEachItemOnce)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::wstring>> lines;
    };
    const std::vector<Case> cases {
        { "quotes braces backslashes", { { L"say \"hi\"", L"{x}", L"back\\slash" }, { L"<tag>", L"a&b" } } },
        { "control characters", { { std::wstring(L"ctl\x01\x02\x1f\x7f"), L"tab\tnl\n" } } },
        { "characters that are not valid UTF-8",
            { { std::wstring(1, wchar_t(0xD800)) + L"x", std::wstring(1, wchar_t(0x110000)) } } },
        { "no text zone", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ocr::BasicOCRResult r;
        std::vector<common::ID<ocr::BasicLine>> lines;
        size_t words = 0, blobs = 0;
        for (const auto& l : c.lines) {
            lines.push_back(ocr::testing::add_line(r, l, ocr::Box(200, 40, 10, 10)));
            for (const auto& w : l)
                ++words, blobs += w.size();
        }
        if (!lines.empty())
            ocr::testing::set_zones(r, { ocr::testing::add_zone(r, 0, ocr::testing::chain_lines(r, lines)) });
        const auto file = bridge_test::scratch("result_dia.dia");
        ocr::ExportOCRResultToDia::run(file.string(), r);
        EXPECT_TRUE(xml_valid(file));
        const std::string text = slurp(file);
        size_t objects = 0;
        EXPECT_TRUE(ids_unique(text, &objects));
        EXPECT_EQ(occurrences(text, "#line "), c.lines.size());
        EXPECT_EQ(occurrences(text, "#word "), words);
        EXPECT_EQ(occurrences(text, "next line"), c.lines.empty() ? 0 : c.lines.size() - 1);
        (void)blobs;
    }
}

TEST(ResultDia, LongChainsDrawIteratively)
{
    // Ten thousand words of one character on one line: the walk must not recurse per word.
    ocr::BasicOCRResult r;
    std::vector<std::wstring> words(10000, L"w");
    const auto line = ocr::testing::add_line(r, words, ocr::Box(100, 20, 0, 0));
    ocr::testing::set_zones(r, { ocr::testing::add_zone(r, 0, line) });
    const auto file = bridge_test::scratch("long.dia");
    ocr::ExportOCRResultToDia exporter(file.string(), r);
    exporter.export_to_dia();
    EXPECT_EQ(exporter.nb_words, 10000);
    EXPECT_EQ(exporter.nb_blobs, 10000);
    EXPECT_EQ(exporter.nb_lines, 1);
}

TEST(ResultDia, UnwritableFileIsAnError)
{
    ocr::BasicOCRResult r;
    EXPECT_THROW(ocr::ExportOCRResultToDia::run("/proc/no/such/result.dia", r), common::KitError);
}
