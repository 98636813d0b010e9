#include "script_dictionary.h"

#include "fixed_pitch_font.h"
#include "template_kinds.h"
#include "topology_gen.h"
#include "vek_alphabets.h"
#include "vek_charsets.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace resgen
{

namespace
{

constexpr int READER_PITCH = 30; // ten characters an inch at 300 dpi, as in latin.ocr
constexpr char16_t LATIN_LETTERS_END = 0x0250; // Basic Latin to Latin Extended-B
constexpr int CYRILLIC_LANGUAGES[] = {24, 32, 33, 34, 35, 36, 167, 171, 172};

// Punctuation the word matcher reads between the letters of a word, as in the Latin sets.
const char16_t* const WORD_PUNCTUATION = u"'-.,;:!?\"()«»";

bool latinLetter(char16_t c)
{
    return c < LATIN_LETTERS_END &&
           ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7));
}

bool inBlock(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

std::u16string letters(const std::u16string& repertoire, char16_t first, char16_t last)
{
    std::u16string out;
    for (char16_t c : repertoire)
        if (inBlock(c, first, last))
            out += c;
    return out;
}

ScriptDictionary make(const char* name, std::vector<int> languages, char16_t first, char16_t last)
{
    for (int l : languages)
        if (!(l == VEK_LANGUAGE_GREEK ? vek_alphabet_is_greek(l) : vek_alphabet_is_cyrillic(l)))
            throw std::logic_error("language " + std::to_string(l) + " is not of the " + name + " alphabet");
    ScriptDictionary d{name, std::move(languages), scriptBuilderFonts(), {}, {}};
    d.repertoire = charsetRepertoire(d.languages);
    d.word_repertoire = letters(d.repertoire, first, last) + WORD_PUNCTUATION;
    return d;
}

} // namespace

const std::vector<BuilderFont>& scriptBuilderFonts()
{
    static const std::vector<BuilderFont> fonts{
        {"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", "fonts-noto-core"},
        {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "fonts-noto-core"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", "fonts-freefont-ttf"},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "fonts-freefont-ttf"},
        {"/usr/share/fonts/truetype/freefont/FreeMono.ttf", "fonts-freefont-ttf"},
    };
    return fonts;
}

std::u16string charsetRepertoire(const std::vector<int>& languages)
{
    std::u16string out;
    std::set<char16_t> seen;
    for (int language : languages) {
        const int size = vek_get_charset_lang_size(language);
        if (size <= 1)
            throw std::invalid_argument("the engine has no character set for language " + std::to_string(language));
        // The set comes in zero-terminated pieces (digits, capitals, ..., the language's own letters).
        std::vector<uint16_t> units(size_t(size) + 16, 0);
        if (vek_get_charset_lang(language, int64_t(units.size()), units.data()) != 0)
            throw std::runtime_error("the engine refuses the character set of language " + std::to_string(language));
        for (uint16_t u : units) {
            const char16_t c = char16_t(u);
            if (c && !latinLetter(c) && seen.insert(c).second)
                out += c;
        }
    }
    return out;
}

const ScriptDictionary& greekDictionary()
{
    static const ScriptDictionary d = make("greek", {VEK_LANGUAGE_GREEK}, 0x0370, 0x03FF);
    return d;
}

const ScriptDictionary& cyrillicDictionary()
{
    static const ScriptDictionary d =
        make("cyrillic", std::vector<int>(std::begin(CYRILLIC_LANGUAGES), std::end(CYRILLIC_LANGUAGES)), 0x0400, 0x052F);
    return d;
}

const ScriptDictionary* scriptDictionary(const std::string& name)
{
    for (const ScriptDictionary* d : {&greekDictionary(), &cyrillicDictionary()})
        if (name == d->name)
            return d;
    return nullptr;
}

Bytes dictionaryContainer(const std::vector<std::string>& fonts, const std::u16string& repertoire,
                          const SampleOptions& options, const std::vector<WordPatternFont>& wordFonts,
                          const std::vector<WordPatternFont>& italicWordFonts, const std::u16string& wordRepertoire,
                          TemplateKinds* made)
{
    TemplateKinds templates = latinTemplates(fonts, repertoire, options);
    std::vector<CharRecord> reader;
    for (const char* path : {OCR_A_FONT, OCR_B_FONT}) {
        const FixedPitchFont font(path, READER_PITCH);
        for (auto& p : readerPrototypes(font))
            reader.push_back(std::move(p));
    }
    std::vector<Bytes> sections = classifierSections(templates);
    sections.push_back(readerSection(reader));
    for (auto& s : wordPatternSections(wordFonts, italicWordFonts, wordRepertoire))
        sections.push_back(std::move(s));
    Bytes out = container(sections, topologySection(topologyFontSets(fonts), fonts));
    if (made)
        *made = std::move(templates);
    return out;
}

} // namespace resgen
