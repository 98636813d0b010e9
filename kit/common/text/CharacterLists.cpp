#include "text/CharacterLists.h"

#include "base/basic_exception.h"
#include "base/resource_paths.h"

#include "text/TextFileSource.h"
#include "base/Utf8.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <mutex>

namespace common {

namespace {

bool is_cjk(wchar_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

std::string error_at(int line, const char* message)
{
    return "error line: " + std::to_string(line) + "\n" + message;
}

// Reads a list file line by line: byte-order mark, trailing ASCII blanks, empty and "//" lines.
template <class OnLine>
void read_lines(const boost::filesystem::path& file, bool skipLowercaseLines, OnLine onLine)
{
    for_each_text_line(file, [&](std::string& line, int number) {
        boost::algorithm::trim_right_if(line, [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        });
        if (line.empty() || line.compare(0, 2, "//") == 0)
            return;
        if (skipLowercaseLines && line[0] >= 'a' && line[0] <= 'z')
            return;
        onLine(decode_utf8(line), number);
    });
}

} // namespace

std::vector<boost::filesystem::path> common_resource_folders()
{
    return {TestDatasStaticPath::get_resources("common")};
}

static boost::filesystem::path search_resource_file(const char* name, const std::vector<boost::filesystem::path>& folders)
{
    return search_file(name, folders.begin(), folders.end(), nullptr);
}

void JapaneseCharacterList::load(const boost::filesystem::path& file)
{
    read_lines(file, false, [this](const std::wstring& line, int) {
        for (wchar_t c : line)
            if (c >= 0x4E00 && c <= 0x9FFF)
                kanji_.insert(c);
    });
}

boost::shared_ptr<JapaneseCharacterList> JapaneseCharacterList::get_global(
    const std::vector<boost::filesystem::path>& folders)
{
    static std::mutex m;
    static boost::shared_ptr<JapaneseCharacterList> database;
    std::lock_guard<std::mutex> lock(m);
    if (!database) {
        database = boost::make_shared<JapaneseCharacterList>();
        database->load(search_resource_file("japanese_kanji_from_rosetta.txt", folders));
    }
    return database;
}

void SimplifiedVsTraditionalChinese::load_format_2(const boost::filesystem::path& file)
{
    read_lines(file, true, [this](const std::wstring& line, int number) {
        bool expectTraditional = false, closed = false;
        wchar_t simplified = 0;
        const size_t n = line.size();
        for (size_t i = 0; i < n; ++i) {
            const wchar_t c = line[i];
            if (c == L' ' || c == L'\t')
                throw common::DocumentError(error_at(number, "wrong space or tab found"));
            if (i + 1 < n && line[i + 1] == 0x21D2) {
                if (expectTraditional)
                    throw common::DocumentError(error_at(number, "not expecting simplified chinese char"));
                if (!is_cjk(c))
                    throw common::DocumentError(
                        error_at(number, "expecting simplified chinese char but got something else"));
                simplified = c;
                expectTraditional = true;
            } else if (!expectTraditional) {
                if (c >= L'0' && c <= L'9')
                    continue;
                if (c == L',') {
                    expectTraditional = true;
                    continue;
                }
                throw common::DocumentError(error_at(number, "expecting simplified chinese char, no => found"));
            } else if (c == 0x21D2 || (c >= L'0' && c <= L'9')) {
                continue;
            } else if (is_cjk(c)) {
                expectTraditional = false;
                if (closed)
                    continue;
                if (c == simplified) {
                    simplified_to_traditional.erase(simplified);
                    traditional_to_simplified.erase(c);
                    closed = true;
                } else {
                    simplified_to_traditional[simplified] = c;
                    traditional_to_simplified[c] = simplified;
                }
            } else {
                throw common::DocumentError(error_at(number, "expecting traditional char"));
            }
        }
    });
}

void SimplifiedVsTraditionalChinese::load_format_1(const boost::filesystem::path& file)
{
    read_lines(file, false, [this](const std::wstring& line, int number) {
        bool inside = false;
        wchar_t current = 0;
        for (wchar_t c : line) {
            if (c == L' ' || c == L'\t')
                continue;
            if (c == L'(') {
                if (inside)
                    throw common::DocumentError(error_at(number, "wrong ( found"));
                inside = true;
            } else if (c == L')') {
                if (!inside)
                    throw common::DocumentError(error_at(number, "wrong ) found"));
                inside = false;
            } else if (!inside) {
                simplified_to_traditional[c] = 0;
                current = c;
            } else {
                simplified_to_traditional[current] = c;
                traditional_to_simplified[c] = current;
            }
        }
    });
}

void SimplifiedVsTraditionalChinese::load_characters_in_both_chinese(const boost::filesystem::path& file)
{
    read_lines(file, true, [this](const std::wstring& line, int number) {
        for (wchar_t c : line) {
            if (c == L' ' || c == L'\t')
                throw common::DocumentError(error_at(number, "wrong space or tab found"));
            if (!is_cjk(c))
                throw common::DocumentError(error_at(number, "expecting chinese char"));
            simplified_to_traditional.erase(c);
            traditional_to_simplified.erase(c);
        }
    });
}

boost::shared_ptr<SimplifiedVsTraditionalChinese> SimplifiedVsTraditionalChinese::get_global(
    const std::vector<boost::filesystem::path>& folders)
{
    static std::mutex m;
    static boost::shared_ptr<SimplifiedVsTraditionalChinese> database;
    std::lock_guard<std::mutex> lock(m);
    if (!database) {
        // Owned before reading: a failed first build leaves what was read, and is not retried.
        database = boost::make_shared<SimplifiedVsTraditionalChinese>();
        const auto arrows = search_resource_file("simplified_to_tradtional.txt", folders);
        const auto both = search_resource_file("both_simplified_and_tradtional.txt", folders);
        database->load_format_2(arrows);
        database->load_characters_in_both_chinese(both);
    }
    return database;
}

} // namespace common
