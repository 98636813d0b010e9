#include "result/ocr_result.h"
#include "base/basic_exception.h"

#include "text/Classification.h"
#include "base/Utf8.h"

#include <algorithm>

namespace ocr {

using common::ID;

Box OCRResult::get_global_coordinates(ID<Page>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<TextZone>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Line>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Cell>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Row>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Column>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Word>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}
Box OCRResult::get_global_coordinates(ID<Blob>) const
{
    throw common::KitError("error, this OCR result does not support get_global_coordinates");
}

void OCRResult::set_page_bounding_box(const Box&)
{
    throw common::KitError("error, this OCR result does not support set_page_bounding_box");
}

std::shared_ptr<common::Polygon> OCRResult::get_zone_boundary(const ID<Zone>& zone) const
{
    return std::make_shared<common::PolygonFromVekSides>(get_coordinates(zone));
}

double OCRResult::get_distance_to_model(ID<Blob>) const
{
    throw common::KitError("function get_distance_to_model not defined for this result.");
}

// ---- text ----------------------------------------------------------------------------------

std::wstring OCRResult::get_value(ID<Page> page) const
{
    std::wstring out;
    bool first = true;
    for (ID<Zone> z = get_first_zone(page); !z.is_null(); z = get_next_zone(z)) {
        if (!first)
            out += std::wstring(41, L'-') + L"\n";
        first = false;
        out += get_value(z);
    }
    return out;
}

std::wstring OCRResult::get_value(ID<Zone> zone) const
{
    switch (get_zone_type(zone)) {
    case ZONE_TEXT:
        return get_value(ID<TextZone>(zone));
    case ZONE_TABLE:
        return get_value(ID<Table>(zone));
    default:
        return {};
    }
}

std::wstring OCRResult::get_value(ID<TextZone> zone) const
{
    std::wstring out;
    for (ID<Line> l = get_first_line(zone); !l.is_null(); l = get_next_line(l))
        out += get_value(l) + L"\n";
    return out;
}

std::wstring OCRResult::get_value(ID<Table> table) const
{
    std::wstring out;
    for (ID<Row> r = get_first_row(table); !r.is_null(); r = get_next_row(r))
        out += get_value(r) + L"\n";
    return out;
}

std::wstring OCRResult::get_value(ID<Row> row) const
{
    std::wstring out;
    for (ID<Line> l = get_first_line(row); !l.is_null(); l = get_next_line_in_row(l))
        out += get_value(l) + L" ";
    return out;
}

std::wstring OCRResult::get_value(ID<Cell> cell) const
{
    std::wstring out;
    for (ID<Line> l = get_first_line(cell); !l.is_null(); l = get_next_line_in_cell(l))
        out += get_value(l);
    return out;
}

std::wstring OCRResult::get_value(ID<Line> line) const
{
    std::wstring out;
    // After a word with an empty text the last character written is still the one before it.
    wchar_t last = 0;
    bool first = true;
    for (ID<Word> w = get_first_word(line); !w.is_null(); w = get_next_word(w)) {
        const std::wstring text = get_value(w);
        if (!first && !text.empty() && put_space_between_words(last, text.front()))
            out += L' ';
        first = false;
        out += text;
        if (!text.empty())
            last = text.back();
    }
    return out;
}

std::wstring OCRResult::get_value(ID<Word> word) const
{
    std::wstring out;
    size_t n = 0;
    for (ID<Blob> b = get_first_blob(word); !b.is_null(); b = get_next_blob(b)) {
        out += get_value(b);
        if (++n == kMaxBlobsInWordText) {
            out += L"...(reached maximum number of blobs in a single word)";
            break;
        }
    }
    return out;
}

void OCRResult::get_value(ID<Line> line, BlobTextList& out) const
{
    for (ID<Word> w = get_first_word(line); !w.is_null(); w = get_next_word(w))
        for (ID<Blob> b = get_first_blob(w); !b.is_null(); b = get_next_blob(b))
            out.emplace_back(get_value(b), get_coordinates(b));
}

void OCRResult::get_value(ID<Row> row, BlobTextList& out) const
{
    for (ID<Line> l = get_first_line(row); !l.is_null(); l = get_next_line_in_row(l))
        get_value(l, out);
}

static bool is_asian(wchar_t c)
{
    return common::is_asian_CJK_unified_ideographs(c) || common::is_japanese_katakana(c) ||
           common::is_japanese_hiragana(c) ||
           (common::is_puctuation_used_in_asian_languages(c) && !common::character_is_used_in_english(c));
}

bool OCRResult::put_space_between_words(wchar_t previous, wchar_t next) const
{
    if (filter_spaces_between_asian_chars_ && (is_asian(previous) || is_asian(next)))
        return false;
    static constexpr wchar_t no_space_after[] = {0x0027, 0x0028, 0x2018, 0x2019, 0x201C, 0x3001,
                                                 0x3002, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                                 0x3016, 0xFF07, 0xFF08, 0xFF0C, 0xFF0E};
    static constexpr wchar_t no_space_before[] = {0x0027, 0x0029, 0x002C, 0x002E, 0x2019, 0x201D,
                                                  0x3001, 0x3002, 0x300B, 0x300D, 0x300F, 0x3011,
                                                  0x3015, 0x3017, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E};
    const wchar_t p = common::get_latin_form_if_asian_form_of_latin_letter(previous);
    if (std::find(std::begin(no_space_after), std::end(no_space_after), p) != std::end(no_space_after))
        return false;
    const wchar_t n = common::get_latin_form_if_asian_form_of_latin_letter(next);
    if (std::find(std::begin(no_space_before), std::end(no_space_before), n) != std::end(no_space_before))
        return false;
    return true;
}

bool OCRResult::word_is_followed_by_space(ID<Word> word) const
{
    const ID<Word> next = get_next_word(word);
    if (next.is_null())
        return true;
    const ID<Blob> next_first = get_first_blob(next);
    if (next_first.is_null())
        return true;
    const std::wstring& first_value = get_value(next_first);
    const wchar_t first = first_value.empty() ? 0 : first_value.front();
    ID<Blob> last_blob = get_first_blob(word);
    if (last_blob.is_null())
        return true;
    for (ID<Blob> b = get_next_blob(last_blob); !b.is_null(); b = get_next_blob(b))
        last_blob = b;
    const std::wstring& last_value = get_value(last_blob);
    const wchar_t last = last_value.empty() ? 0 : last_value.back();
    return put_space_between_words(last, first);
}

// ---- fonts ---------------------------------------------------------------------------------

common::FontInstancesMap OCRResult::get_fonts() const
{
    common::FontInstancesMap fonts;
    const ID<Page> page = get_first_page();
    for (ID<TextZone> z = get_first_text_zone(page); !z.is_null(); z = get_next_text_zone(z))
        for (ID<Line> l = get_first_line(z); !l.is_null(); l = get_next_line(l))
            for (ID<Word> w = get_first_word(l); !w.is_null(); w = get_next_word(w))
                for (ID<Blob> b = get_first_blob(w); !b.is_null(); b = get_next_blob(b))
                    fonts.add(static_cast<common::enums_def::E_FontFamily>(get_font_family(b)), is_bold(b), is_italic(b), get_point_size(b),
                              get_streching_factor(b), static_cast<int>(get_value(b).size()));
    return fonts;
}

common::FontsInLines OCRResult::get_fonts_in_lines(const common::FontInstancesMap& fonts, ID<TextZone> zone) const
{
    common::FontsInLines out;
    size_t n = 0;
    for (ID<Line> l = get_first_line(zone); !l.is_null(); l = get_next_line(l), ++n)
        for (ID<Word> w = get_first_word(l); !w.is_null(); w = get_next_word(w))
            for (ID<Blob> b = get_first_blob(w); !b.is_null(); b = get_next_blob(b)) {
                const int id = fonts.fontId(static_cast<common::enums_def::E_FontFamily>(get_font_family(b)), is_bold(b), is_italic(b), get_point_size(b),
                                            get_streching_factor(b), true, 0.0);
                if (id != -1)
                    out.add(static_cast<int>(n), id);
            }
    return out;
}

// ---- consistency ---------------------------------------------------------------------------

bool OCRResult::check_word_consistency_recursive(const ID<Blob>& blob, BlobMap& blobs, BlobMap& all_blobs) const
{
    const KindOfNode role = blobs.at(blob);
    const ID<Blob> alternate = get_next_alternate(blob);
    const ID<Blob> next = get_next_blob(blob);
    if (!next.is_null()) {
        if (all_blobs.count(next))
            return false;
        auto found = blobs.find(next);
        if (found != blobs.end()) {
            if (found->second == ALTERNATE_NODE || role == MAIN_NODE)
                return false;
        } else {
            blobs[next] = role == MAIN_NODE ? MAIN_NODE : ALTERNATE_CONTINUATION_NODE;
            if (!check_word_consistency_recursive(next, blobs, all_blobs))
                return false;
        }
    }
    if (!alternate.is_null()) {
        auto found = blobs.find(alternate);
        if (found != blobs.end())
            return found->second == ALTERNATE_NODE;
        blobs[alternate] = ALTERNATE_NODE;
        return check_word_consistency_recursive(alternate, blobs, all_blobs);
    }
    return true;
}

bool OCRResult::check_word_blobs(const ID<Word>& word, BlobMap& all_blobs) const
{
    const ID<Blob> first = get_first_blob(word);
    if (first.is_null())
        return true;
    BlobMap blobs{{first, MAIN_NODE}};
    const bool ok = check_word_consistency_recursive(first, blobs, all_blobs);
    all_blobs.insert(blobs.begin(), blobs.end()); // keeps roles already recorded
    return ok;
}

bool OCRResult::check_line_consistency_recursive(const ID<Word>& word, WordMap& words, BlobMap& all_blobs) const
{
    if (!check_word_blobs(word, all_blobs))
        return false;
    const ID<Word> alternate = get_next_alternate(word);
    const ID<Word> next = get_next_word(word);
    if (!next.is_null()) {
        auto found = words.find(next);
        if (found != words.end()) {
            if (found->second == ALTERNATE_NODE)
                return false;
        } else {
            words[next] = MAIN_NODE;
            if (!check_line_consistency_recursive(next, words, all_blobs))
                return false;
        }
    }
    if (!alternate.is_null()) {
        auto found = words.find(alternate);
        if (found != words.end())
            return found->second != MAIN_NODE;
        words[alternate] = ALTERNATE_NODE;
        if (!check_line_consistency_recursive(alternate, words, all_blobs))
            return false;
    }
    return true;
}

bool OCRResult::check_line_consistency_recursive(const ID<Line>& line) const
{
    WordMap words;
    BlobMap all_blobs;
    const ID<Word> first = get_first_word(line);
    if (first.is_null())
        return true;
    if (!check_word_blobs(first, all_blobs))
        return false;
    const ID<Word> alternate = get_next_alternate(first);
    const ID<Word> next = get_next_word(first);
    if (!next.is_null()) {
        words[next] = MAIN_NODE;
        if (!check_line_consistency_recursive(next, words, all_blobs))
            return false;
    }
    if (!alternate.is_null()) {
        words[alternate] = ALTERNATE_NODE;
        if (!check_line_consistency_recursive(alternate, words, all_blobs))
            return false;
    }
    return true;
}

bool OCRResult::check_word_consistency(const ID<Word>& word) const
{
    const ID<Blob> first = get_first_blob(word);
    if (first.is_null())
        return true;
    BlobMap blobs{{first, MAIN_NODE}};
    BlobMap all_blobs;
    return check_word_consistency_recursive(first, blobs, all_blobs);
}

bool OCRResult::check_consistency() const
{
    for (ID<Page> p = get_first_page(); !p.is_null(); p = get_next_page(p))
        for (ID<TextZone> z = get_first_text_zone(p); !z.is_null(); z = get_next_text_zone(z)) {
            const ID<Line> first = get_first_line(z);
            if (!first.is_null() && !check_line_consistency_recursive(first))
                return false;
        }
    return true;
}

bool OCRResult::check_alternates_consistency() const
{
    for (ID<Page> p = get_first_page(); !p.is_null(); p = get_next_page(p))
        for (ID<TextZone> z = get_first_text_zone(p); !z.is_null(); z = get_next_text_zone(z))
            for (ID<Line> l = get_first_line(z); !l.is_null(); l = get_next_line(l))
                for (ID<Word> w = get_first_word(l); !w.is_null(); w = get_next_word(w))
                    for (ID<Blob> b = get_first_blob(w); !b.is_null(); b = get_next_blob(b)) {
                        ID<Blob> a = get_next_alternate(b);
                        if (get_value(b).empty() && !a.is_null())
                            return false;
                        for (; !a.is_null(); a = get_next_alternate(a))
                            if (get_value(a).empty())
                                return false;
                    }
    return true;
}

// ---- dump ----------------------------------------------------------------------------------

// The enumeration's name; a value it has no name for is written as its number.
static std::string font_family_name(FontFamilyValue family)
{
    const std::string name = common::FontFamily(static_cast<common::enums_def::E_FontFamily>(family)).string();
    return name.empty() ? "Font family " + std::to_string(family) : name;
}

void OCRResult::print_all_lines(std::ostream& out, const OCRResult* result, bool with_fonts)
{
    struct Font {
        FontFamilyValue family = kUnknownFontFamily;
        int size = -1, stretch = -1;
        bool bold = false, italic = false;
        bool operator==(const Font&) const = default;
    } current;
    std::string utf8;
    std::wstring text;
    const ID<Page> page = result->get_first_page();
    for (ID<TextZone> z = result->get_first_text_zone(page); !z.is_null(); z = result->get_next_text_zone(z)) {
        for (ID<Line> l = result->get_first_line(z); !l.is_null(); l = result->get_next_line(l)) {
            for (ID<Word> w = result->get_first_word(l); !w.is_null(); w = result->get_next_word(w)) {
                for (ID<Blob> b = result->get_first_blob(w); !b.is_null(); b = result->get_next_blob(b)) {
                    if (with_fonts) {
                        const Font font{result->get_font_family(b), result->get_point_size(b),
                                        result->get_streching_factor(b), result->is_bold(b), result->is_italic(b)};
                        if (!(font == current)) {
                            current = font;
                            const std::string family = font_family_name(font.family);
                            std::string header = "<" + family + " " + std::to_string(font.size) + " / "
                                + std::to_string(font.stretch - 100);
                            if (font.bold)
                                header += " bold";
                            if (font.italic)
                                header += " italic";
                            header += ">";
                            text += std::wstring(header.begin(), header.end());
                        }
                    }
                    text += result->get_value(b);
                }
                text += L' ';
            }
            text += L'\n';
        }
        text += L'\n';
    }
    utf8 = common::encode_utf8(text);
    out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
}

} // namespace ocr
