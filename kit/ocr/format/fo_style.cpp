// The formatting driver: the steps of page formatting in their fixed order over the result
// lists, the short steps it performs itself (drop capitals, bullets, soft hyphens, hyperlink
// flags) and the failure path that frees every pool. Runs on the caller's thread, no lock.
#include "fo_format.h"

#include "fo_common.h"
#include "text/AllFontMetrics.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>

namespace fo {

namespace {

constexpr int CODE_FONT_METRICS = 0x620, CODE_ZONES = 0x630, CODE_SUBWORDS = 0x602, CODE_FONTS = 0x640,
              CODE_THICKNESS = 0x680, CODE_COLOURS = 0x680, CODE_PARAGRAPHS = 0x650, CODE_TABLES = 0x670,
              CODE_SOFT_HYPHEN = 0x604, CODE_BARCODE_FONTS = 0x682, CODE_TYPEFACES = 0x64A;
constexpr uint16_t BULLET = 0x2022, MIDDLE_DOT = 0x00B7, SOFT_HYPHEN = 0x00AD;
constexpr int HYPERLINK_TEXT = 1023;

bool allowed(const VekFormatInput& in, uint16_t code) { return in.allowed && code < 10144 && in.allowed[code]; }

// The catalogue's files must be findable for the page's script.
bool font_metrics_ready(const common::AllFontMetrics& m, int language)
{
    if (!common::AllFontMetrics::resourcesFallbackFolder().empty())
        return true;
    if (m.resourceFilePath(common::AllFontMetrics::DEFAULT_SCRIPT).empty())
        return false;
    const int script = language == 37 ? 2 : language == 55 ? 1 : language == 56 ? 3 : language == 57 ? 4 : 0;
    return script == 0 || !m.resourceFilePath(common::AllFontMetrics::E_Script(script)).empty();
}

// The catalogue's files for the page are read before any pool exists, so that a file that is
// missing or unreadable is told with its name and what is wrong with it, and no later step
// meets it half way.
int read_font_metrics(const VekError* error, const common::AllFontMetrics& m, int language)
{
    std::string what;
    try {
        m.fontIndexesForLanguage(language);
        return 0;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    }
    errorpath(error, OWNER, SEV_ERROR, CODE_FONT_METRICS, "Cannot read the font metrics: " + what);
    return -1;
}

// Lines beside a drop capital reach out to its left edge, down to the first line below it.
void drop_capitals(Page& p)
{
    for (int z : members(p.zones)) {
        if (p.zones[z].type != ZONE_TEXT)
            continue;
        const auto lines = zone_lines(p, z);
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto words = line_words(p, lines[i]);
            if (words.empty())
                continue;
            const auto blobs = word_blobs(p, words.front());
            if (blobs.empty() || !(p.blobs[blobs.front()].style & BLOB_DROPCAP))
                continue;
            const vek_rect cap = p.blobs[blobs.front()].rect;
            size_t j = i;
            for (; j < lines.size(); ++j) {
                line& l = p.lines[lines[j]];
                if (l.rect.x0 > cap.x0)
                    l.rect.x0 = cap.x0;
                if (l.rect.y0 > cap.y1)
                    break;
            }
            i = j;
        }
    }
}

// Lines of dots at least 1/25 inch high are bullets.
void bullets(Page& p)
{
    if (!allowed(*p.in, BULLET))
        return;
    for (int l : members(p.lines)) {
        std::vector<int> dots;
        bool all = true;
        long height = 0;
        for (int w : line_words(p, l))
            for (int b : word_blobs(p, w)) {
                const uint16_t* t = text_of(p.blobs[b]);
                if (!((t[0] == MIDDLE_DOT || t[0] == '.') && t[1] == 0))
                    all = false;
                height += p.blobs[b].rect.y1 - p.blobs[b].rect.y0;
                dots.push_back(b);
            }
        if (!all || dots.empty())
            continue;
        if ((height / long(dots.size())) * 300 >= 12L * p.in->resolution)
            for (int b : dots)
                p.blobs[b].alternatives[0] = BULLET;
    }
}

// The last character of a subword's text before its final code, searching earlier blobs.
int char_before_hyphen(const Page& p, const Subword& s)
{
    const uint16_t* last = text_of(p.blobs[s.blobs.back()]);
    const int n = text_length(last);
    if (n >= 2)
        return last[n - 2];
    for (size_t i = s.blobs.size() - 1; i-- > 0;) {
        const uint16_t* t = text_of(p.blobs[s.blobs[i]]);
        const int m = text_length(t);
        if (m > 0)
            return t[m - 1];
    }
    return -1;
}

int soft_hyphens(Page& p)
{
    if (!allowed(*p.in, SOFT_HYPHEN))
        return 0;
    for (int z : members(p.zones)) {
        if (p.zones[z].type != ZONE_TEXT)
            continue;
        const auto lines = zone_lines(p, z);
        for (size_t i = 0; i < lines.size(); ++i) {
            const line& l = p.lines[lines[i]];
            if (l.endpar && l.fendpar)
                continue;
            const auto words = line_words(p, lines[i]);
            if (words.empty())
                continue;
            const auto& subs = p.word_subwords[size_t(words.back())];
            if (subs.empty() || p.subwords[size_t(subs.back())].blobs.empty())
                return fail(p.error, CODE_SOFT_HYPHEN);
            const Subword& s = p.subwords[size_t(subs.back())];
            sblob& last = p.blobs[s.blobs.back()];
            const int n = text_length(text_of(last));
            if (n == 0 || last.alternatives[n - 1] != '-')
                continue;
            const int before = char_before_hyphen(p, s);
            if (before < 0 || is_digit(uint16_t(before)))
                continue;
            // A zone's last line keeps its hyphen: nothing says the word goes on.
            if (i + 1 >= lines.size())
                continue;
            bool next_digit = false;
            const auto next = line_words(p, lines[i + 1]);
            if (!next.empty()) {
                const auto blobs = word_blobs(p, next.front());
                next_digit = !blobs.empty() && is_digit(text_of(p.blobs[blobs.front()])[0]);
            }
            if (!next_digit)
                last.alternatives[n - 1] = SOFT_HYPHEN;
        }
    }
    return 0;
}

void hyperlinks(Page& p)
{
    const auto test = vek_stages().vek_is_email_url;
    for (int w : members(p.words)) {
        word& wd = p.words[w];
        wd.hyperlink = 0;
        std::array<uint16_t, HYPERLINK_TEXT + 1> text{};
        int n = 0;
        bool ok = true;
        for (int b : word_blobs(p, w)) {
            const uint16_t* t = text_of(p.blobs[b]);
            const int m = text_length(t);
            if (m == 0 || n + m > HYPERLINK_TEXT) {
                ok = false;
                break;
            }
            std::copy(t, t + m, text.begin() + n);
            n += m;
        }
        if (ok && test)
            wd.hyperlink = int16_t(test(text.data()));
    }
}

} // namespace

} // namespace fo

using namespace fo;

void vek_fo_style_abort(VekFormatPools* pools)
{
    if (pools)
        *pools = VekFormatPools{};
}

int vek_fo_style(const VekError* error, const VekFormatInput& in, VekFormatPools* pools)
{
    if (!pools)
        return -1;
    try {
        *pools = VekFormatPools{};
        if (!in.fontMetrics || !in.zones || !in.sides || !in.cells || !in.lines || !in.words || !in.blobs ||
            !in.gshapes || !in.barcodes)
            return fail(error, CODE_ZONES);
        if (!font_metrics_ready(*in.fontMetrics, in.language))
            return fail(error, CODE_FONT_METRICS);
        if (read_font_metrics(error, *in.fontMetrics, in.language) < 0)
            return -1;
        Page page{error, &in, *in.zones, *in.sides, *in.cells, *in.lines, *in.words, *in.blobs, *in.gshapes,
                  *in.barcodes, {}, {}, {}, {}};
        if (vek_fo_zones(page) < 0)
            return fail(error, CODE_ZONES);
        drop_capitals(page);
        bullets(page);
        if (in.script == 1)
            asian_classes(page);
        if (build_subwords(page) < 0)
            return fail(error, CODE_SUBWORDS);
        auto abort_with = [&](int code) {
            relink_subwords(page);
            vek_fo_style_abort(pools);
            return fail(error, code);
        };
        // The recurrent-network reader's mark lives in the font field, which the font step rewrites.
        page.from_rnn.assign(size_t(std::max(0, int(page.blobs.slots()))), 0);
        for (int b : members(page.blobs))
            page.from_rnn[size_t(b)] = uint8_t(page.blobs[b].font);
        if (vek_fo_font(page, pools->fonts) < 0) {
            pools->fonts.clear();
            relink_subwords(page);
            return fail(error, CODE_FONTS);
        }
        if (!in.rightToLeftScript && vek_fo_ambiguity_verify(page, pools->fonts) < 0)
            return abort_with(CODE_FONTS);
        if (vek_fo_thickness(page) < 0)
            return abort_with(CODE_THICKNESS);
        if (vek_fo_color(page, pools->colors) < 0)
            return abort_with(CODE_COLOURS);
        if (vek_fo_parag(page, *pools) < 0)
            return abort_with(CODE_PARAGRAPHS);
        if (vek_fo_table(page, pools->cellstyles) < 0)
            return abort_with(CODE_TABLES);
        if (soft_hyphens(page) < 0)
            return abort_with(CODE_SOFT_HYPHEN);
        if (vek_fo_font_barcode(page, pools->fonts) < 0)
            return abort_with(CODE_BARCODE_FONTS);
        if (vek_fo_typeface(page, pools->fonts, pools->typefaces, pools->glyphs) < 0)
            return abort_with(CODE_TYPEFACES);
        relink_subwords(page);
        hyperlinks(page);
        if (pools->sections.reserve(4) < 0 || pools->columns.reserve(16) < 0) {
            vek_fo_style_abort(pools);
            return no_pool(error);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        vek_fo_style_abort(pools);
        return no_memory(error);
    }
}
