// The re-reading step over the module's recurrent engines: a line image read with
// roviv_read_one_line and its first line taken from the result, and the step's entry in the
// classic engine's stage table (with the engine slots it needs that nothing else filled).
#include "rereading.h"
#include "reading/reading.h"

#include "base/basic_exception.h"
#include "roviv.h"
#include "sg_segment.h"
#include "sg_subengines.h"
#include "text/LanguageLetters.h"
#include "text/ProgressMonitor.h"
#include "vek_stages.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace rereading
{

namespace
{

RnnBox box_of(const roviv_box& b)
{
    return {int(b.left), int(b.right), int(b.top), int(b.bottom)}; // truncated toward zero
}

// A word's characters join the line's text, one blank between words.
void append_word(RnnReading& line, RnnWord&& word)
{
    if (!line.text.empty())
        line.text += u' ';
    line.text += word.text();
    line.words.push_back(std::move(word));
}

struct Result {
    roviv_ocr_result* r = roviv_create_ocr_result();
    ~Result() { roviv_delete_ocr_result(r); }
};

} // namespace

RovivLineReader::RovivLineReader(roviv_engine* engine, bool owned) : engine_(engine), owned_(owned) {}

RovivLineReader::~RovivLineReader()
{
    if (owned_ && engine_)
        roviv_close(engine_);
}

std::unique_ptr<LineReader> RovivLineReader::clone()
{
    roviv_engine* c = nullptr;
    if (!engine_ || roviv_clone_engine(engine_, &c) != 0 || !c) {
        if (c)
            roviv_close(c);
        return nullptr;
    }
    return std::make_unique<RovivLineReader>(c, true);
}

ModelChoiceReader::ModelChoiceReader(LineReader& first, LineReader& second, bool byPrintLook)
    : first_(&first), second_(&second), lastRead_(&first), choice_(std::make_shared<std::atomic<int>>(0)),
      byPrintLook_(byPrintLook)
{
}

ModelChoiceReader::ModelChoiceReader(std::unique_ptr<LineReader> first, std::unique_ptr<LineReader> second,
                                     std::shared_ptr<std::atomic<int>> choice, bool byPrintLook)
    : ownFirst_(std::move(first)), ownSecond_(std::move(second)), first_(ownFirst_.get()), second_(ownSecond_.get()),
      lastRead_(first_), choice_(std::move(choice)), byPrintLook_(byPrintLook)
{
}

int ModelChoiceReader::read(const LineImage& image, RnnReading& out)
{
    lastRead_ = &in_use();
    return lastRead_->read(image, out);
}

int ModelChoiceReader::read_with(int model, const LineImage& image, RnnReading& out)
{
    if (model != 0 && model != 1)
        return -1;
    lastRead_ = model == 1 ? second_ : first_;
    return lastRead_->read(image, out);
}

bool ModelChoiceReader::activations(LineActivations& out) { return lastRead_->activations(out); }

std::unique_ptr<LineReader> ModelChoiceReader::clone()
{
    std::unique_ptr<LineReader> first = first_->clone();
    std::unique_ptr<LineReader> second = first ? second_->clone() : nullptr;
    if (!first || !second)
        return nullptr;
    return std::unique_ptr<LineReader>(new ModelChoiceReader(std::move(first), std::move(second), choice_, byPrintLook_));
}

void ModelChoiceReader::set_debug_folder(const std::string& utf8)
{
    first_->set_debug_folder(utf8);
    second_->set_debug_folder(utf8);
}

namespace
{

// A widened line is handed over as dots that many times wider than its rows are tall: the
// engine stretches such a line to square dots before it reads it.
int dot_resolution(const LineImage& image)
{
    return image.widening > 1.0 ? std::max(1, int(std::lround(image.resolution / image.widening))) : image.resolution;
}

} // namespace

namespace
{

// Whether the engine would read `a` and `b` alike: the same pixels at the same resolutions (the
// period's columns and the widening beyond its resolution are not handed to it).
bool read_alike(const LineImage& a, const LineImage& b)
{
    return a.width == b.width && a.height == b.height && a.bytes_per_row == b.bytes_per_row &&
           a.resolution == b.resolution && dot_resolution(a) == dot_resolution(b) && a.bits == b.bits &&
           a.grey == b.grey && a.paper_above == b.paper_above && a.paper_below == b.paper_below;
}

} // namespace

int RovivLineReader::read(const LineImage& image, RnnReading& out)
{
    if (remember_)
        for (size_t k = 0; k < remembered_.size(); ++k)
            if (read_alike(remembered_[k].image, image)) {
                out = remembered_[k].reading;
                last_ = int(k);
                lastByEngine_ = false;
                return remembered_[k].status;
            }
    const int status = read_from_engine(image, out);
    lastByEngine_ = true;
    last_ = -1;
    if (!remember_)
        return status;
    Remembered kept{image, status, out, false, false, LineActivations()};
    if (remembered_.size() < REMEMBERED_READINGS) {
        remembered_.push_back(std::move(kept));
        last_ = int(remembered_.size() - 1);
    } else {
        remembered_[nextRemembered_] = std::move(kept);
        last_ = int(nextRemembered_);
        nextRemembered_ = (nextRemembered_ + 1) % REMEMBERED_READINGS;
    }
    return status;
}

int RovivLineReader::read_from_engine(const LineImage& image, RnnReading& out)
{
    out = RnnReading();
    if (!engine_)
        return -1;
    Result result;
    if (!result.r)
        return -1;
    auto* bits = const_cast<unsigned char*>(image.bits.data());
    auto* grey = image.grey.empty() ? nullptr : const_cast<unsigned char*>(image.grey.data());
    const int status = roviv_read_one_line_on_paper(engine_, result.r, bits, grey, image.width, image.height,
        image.bytes_per_row, dot_resolution(image), image.resolution, image.paper_above, image.paper_below);
    if (status != 0)
        return status;
    out.language = roviv_get_nth_language(engine_, 0) & 0xFF;
    const int page = roviv_get_first_page(result.r);
    const int zone = page < 0 ? -1 : roviv_get_first_text_zone(result.r, page);
    const int line = zone < 0 ? -1 : roviv_get_first_line(result.r, zone);
    if (line < 0)
        return 0;
    out.has_line = true;
    double sum = 0;
    int count = 0;
    wchar_t buffer[32];
    for (int w = roviv_get_first_word(result.r, line); w >= 0; w = roviv_get_next_word(result.r, w)) {
        RnnWord word;
        roviv_box b{};
        if (roviv_get_bbox_word(result.r, w, &b) == 0)
            word.box = box_of(b);
        word.in_dictionary = roviv_is_word_in_dictionary(result.r, w) == 1;
        for (int c = roviv_get_first_blob(result.r, w); c >= 0; c = roviv_get_next_blob(result.r, c)) {
            RnnChar ch;
            if (roviv_get_bbox_blob(result.r, c, &b) == 0)
                ch.box = box_of(b);
            buffer[0] = 0;
            if (roviv_get_blob_value(result.r, c, buffer, 32) == 0)
                for (int i = 0; i < 31 && buffer[i]; ++i)
                    ch.text.push_back(char16_t(uint32_t(buffer[i]) & 0xFFFF));
            double p = 0;
            if (roviv_get_blob_local_proba(result.r, c, &p) == 0)
                ch.proba = p;
            ch.italic = roviv_is_blob_italic(result.r, c) == 1;
            ch.bold = roviv_is_blob_bold(result.r, c) == 1;
            ch.dropcap = roviv_is_blob_dropcap(result.r, c) == 1;
            sum += ch.proba;
            out.min_proba = std::min(out.min_proba, ch.proba);
            ++count;
            word.chars.push_back(std::move(ch));
        }
        append_word(out, std::move(word));
    }
    if (count > 0)
        out.mean_proba = sum / count;
    return 0;
}

bool RovivLineReader::activations(LineActivations& out)
{
    if (last_ < 0)
        return activations_from_engine(out);
    Remembered& r = remembered_[size_t(last_)];
    if (!r.viewAsked) {
        // Given from memory, the reading's picture is read again for its activations, as the
        // engine last read another.
        if (!lastByEngine_) {
            RnnReading again;
            read_from_engine(r.image, again);
            lastByEngine_ = true;
        }
        r.viewKept = activations_from_engine(r.view);
        r.viewAsked = true;
    }
    out = r.view;
    return r.viewKept;
}

bool RovivLineReader::activations_from_engine(LineActivations& out)
{
    out = LineActivations();
    if (!engine_)
        return false;
    // The alphabet's room: the model's characters are a few hundred.
    std::vector<wchar_t> alphabet(4096);
    int labels = 0;
    const int count = roviv_get_line_activations(engine_, nullptr, 0, &labels, alphabet.data(), int(alphabet.size()));
    if (count <= 0 || labels <= 0)
        return false;
    out.probs.resize(size_t(count));
    if (roviv_get_line_activations(engine_, out.probs.data(), count, &out.labels, nullptr, 0) != count)
        return out = LineActivations(), false;
    for (size_t i = 0; i < alphabet.size() && alphabet[i]; ++i)
        out.alphabet.push_back(char16_t(uint32_t(alphabet[i]) & 0xFFFF));
    return size_t(out.labels) == out.alphabet.size() + 1 || (out = LineActivations(), false);
}

namespace
{

roviv_ocr_result* holder_of(void* r) { return static_cast<roviv_ocr_result*>(r); }

// The walkers over the module's own result holders.
VekRecurrentReader roviv_walkers()
{
    VekRecurrentReader t;
    t.create_result = []() -> void* { return roviv_create_ocr_result(); };
    t.delete_result = [](void* r) { roviv_delete_ocr_result(holder_of(r)); };
    t.read_one_line = [](roviv_engine* e, void* r, const uint8_t* bits, const uint8_t* grey, int w, int h, int bpr,
                         int xdpi, int ydpi) {
        return roviv_read_one_line(e, holder_of(r), const_cast<uint8_t*>(bits), const_cast<uint8_t*>(grey), w, h, bpr,
                                   xdpi, ydpi, nullptr, nullptr, nullptr, 0, 100);
    };
    t.first_page = [](void* r) { return roviv_get_first_page(holder_of(r)); };
    t.first_text_zone = [](void* r, int p) { return roviv_get_first_text_zone(holder_of(r), p); };
    t.first_line = [](void* r, int z) { return roviv_get_first_line(holder_of(r), z); };
    t.next_line = [](void* r, int l) { return roviv_get_next_line(holder_of(r), l); };
    t.first_word = [](void* r, int l) { return roviv_get_first_word(holder_of(r), l); };
    t.next_word = [](void* r, int w) { return roviv_get_next_word(holder_of(r), w); };
    t.first_blob = [](void* r, int w) { return roviv_get_first_blob(holder_of(r), w); };
    t.next_blob = [](void* r, int b) { return roviv_get_next_blob(holder_of(r), b); };
    t.blob_value = [](void* r, int b, wchar_t* text, int room) {
        // A text cut to the room is still written; any other refusal leaves no text.
        const int status = roviv_get_blob_value(holder_of(r), b, text, room);
        if (status != 0 && status != -10021 && text && room > 0)
            text[0] = 0;
    };
    return t;
}

} // namespace

const VekRecurrentReader* RovivLineReader::walkers()
{
    static const VekRecurrentReader table = roviv_walkers();
    return &table;
}

void RovivLineReader::set_debug_folder(const std::string& utf8)
{
    remember_ = utf8.empty();
    remembered_.clear();
    nextRemembered_ = 0;
    last_ = -1;
    if (engine_)
        roviv_set_debug_log_directory(engine_, utf8.c_str());
}

namespace
{

// A text zone read whole by the segmentation's zone reading (the zone road's own), into lists of
// its own: the zone's classic lines stay as they are. The characters' probabilities are those
// the records keep (the weight's 256 steps).
class RovivZoneReader : public ZoneReader
{
public:
    RovivZoneReader(const VekError* error, stt_param* param, stt_image& image, const ZoneList& zones, SideList& sides,
                    roviv_engine* engine)
        : error_(error), param_(param), image_(image), zones_(zones), sides_(sides), engine_(engine)
    {
    }

    int read(int z, const std::vector<vek_rect>& wanted, std::vector<ZoneLine>& out) override
    {
        out.clear();
        if (!zones_.live(z) || !image_.data)
            return -1;
        ZoneList scratch = zones_;
        stt_zone& Z = scratch[z];
        std::vector<uint8_t> bits;
        int h = 0, bpl = 0;
        if (vek_sg_extract_zone(error_, 0, Z, sides_, image_.data, image_.height, image_.bytes_per_row, bits, &h,
                                &bpl) < 0 ||
            h != Z.rect.y1 - Z.rect.y0 || h <= 0)
            return -1;
        LineList lines;
        WordList words;
        BlobList blobs;
        // A zone the model refuses (a model without a page segmentor) is the run's failure, as on
        // the zone road's own reading: the road was asked for, and cannot be given.
        if (vek_sg_roviv_zone(param_, error_, &image_, bits.data(), h, 8 * bpl, bpl, Z.rect.x0 / 8 * 8, Z.rect.y0, z,
                scratch, lines, words, blobs, engine_, &wanted)
            != 0) {
            const char* why = roviv_get_last_error(engine_);
            throw common::KitError(std::string(" the line model could not read a zone") +
                                   (why && *why ? std::string(": ") + why : std::string()));
        }
        int lguard = lines.slots() + 1;
        for (int l = scratch[z].first_child; lines.live(l) && lguard-- > 0; l = lines[l].next_in_parent)
            out.push_back(line_of(lines[l], words, blobs));
        return 0;
    }

private:
    static RnnBox box_of(const vek_rect& r) { return {r.x0, r.x1, r.y0, r.y1}; }

    static ZoneLine line_of(const line& L, const WordList& words, const BlobList& blobs)
    {
        ZoneLine out;
        out.rect = L.rect;
        RnnReading& r = out.reading;
        r.has_line = true;
        double sum = 0;
        int count = 0;
        int wguard = words.slots() + 1;
        for (int w = L.leftmost_word(); words.live(w) && wguard-- > 0; w = words[w].right_in_line) {
            RnnWord W;
            W.box = box_of(words[w].rect);
            W.in_dictionary = words[w].lexicon == 1;
            int bguard = blobs.slots() + 1;
            for (int b = words[w].leftmost_blob; blobs.live(b) && bguard-- > 0; b = blobs[b].right_in_word) {
                const sblob& B = blobs[b];
                if (B.nb_alternatives == 0)
                    continue; // a character the engine gave no text
                RnnChar c;
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && B.alternatives[i]; ++i)
                    c.text.push_back(char16_t(B.alternatives[i]));
                c.box = box_of(B.rect);
                c.proba = 1.0 - double(B.weight_ocr[0]) / 255.0;
                c.italic = (B.style & BLOB_ITALIC) != 0;
                c.bold = (B.style & BLOB_BOLD) != 0;
                c.dropcap = (B.style & BLOB_DROPCAP) != 0;
                r.language = B.language;
                sum += c.proba;
                r.min_proba = std::min(r.min_proba, c.proba);
                ++count;
                W.chars.push_back(std::move(c));
            }
            if (!W.chars.empty())
                append_word(r, std::move(W));
        }
        if (count > 0)
            r.mean_proba = sum / count;
        r.has_line = !r.words.empty();
        return out;
    }

    const VekError* error_;
    stt_param* param_;
    stt_image& image_;
    const ZoneList& zones_;
    SideList& sides_;
    roviv_engine* engine_;
};

} // namespace

namespace
{

// The word with its capitals made small (Latin, Greek and Cyrillic): the lexicons hold words as
// running text spells them, and a line sets them capitalised or in capitals too.
std::u16string small_letters(std::u16string word)
{
    for (char16_t& c : word)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
            || (c >= 0x410 && c <= 0x42F))
            c = char16_t(c + 0x20);
        else if (c >= 0x400 && c <= 0x40F)
            c = char16_t(c + 0x50);
    return word;
}

} // namespace

LineWords line_words_of(roviv_engine* engine)
{
    LineWords words;
    const int count = engine ? roviv_get_nb_languages(engine) : 0;
    if (count <= 0)
        return words;
    std::vector<int> languages;
    for (int n = 0; n < count; ++n)
        languages.push_back(roviv_get_nth_language(engine, n));
    words.known = [engine](const std::u16string& word) {
        const auto knows = [&](const std::u16string& w) {
            const std::wstring wide(w.begin(), w.end());
            return roviv_knows_word(engine, wide.c_str()) == 1;
        };
        if (knows(word))
            return true;
        const std::u16string small = small_letters(word);
        return small != word && knows(small);
    };
    words.writes = [languages](char16_t letter) {
        return common::count_letters_foreign_to(std::u16string(1, letter), languages) == 0;
    };
    return words;
}

void vek_roviv_zones(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* image,
                     stt_imcolor* grey, ZoneList* zones, SideList* sides, CellList* cells, LineList* lines,
                     WordList* words, BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads)
{
    if (!engine)
        throw common::KitError("roviv zone reading has no recurrent engine");
    if (!image || !zones || !sides)
        throw common::KitError("roviv zone reading has no page");
    RovivLineReader reader(engine, false);
    RovivZoneReader zoneReader(error, param, *image, *zones, *sides, engine);
    choose_zone_lines(error, reader, zoneReader, param, image, grey, zones, cells, lines, words, blobs, workDepth,
                      monitor, threads);
}

void vek_roviv_lines(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* image,
                     stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                     BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads)
{
    if (!engine)
        throw common::KitError("roviv reprocessing has no recurrent engine");
    RovivLineReader reader(engine, false);
    // With receipt print's model beside the general one, the page chooses between them.
    auto* receipt = param && param->context ? static_cast<roviv_engine*>(param->context->receipt_engine) : nullptr;
    if (!receipt) {
        reread_page(error, reader, param, image, grey, zones, cells, lines, words, blobs, workDepth, monitor, threads);
        return;
    }
    RovivLineReader receiptReader(receipt, false);
    ModelChoiceReader choice(reader, receiptReader);
    reread_page(error, choice, param, image, grey, zones, cells, lines, words, blobs, workDepth, monitor, threads);
}

} // namespace rereading

// Called by the module's stage table when it is made: the step, and the engine slots that the
// environment's recurrent engine needs (cloning into an environment, closing) where nothing
// else filled them.
void vek_install_rereading(VekStages& s)
{
    s.vek_roviv_lines = rereading::vek_roviv_lines;
    s.vek_roviv_zones = rereading::vek_roviv_zones;
    s.vek_rnn_words_into_line = rereading::rnn_words_into_line;
    s.vek_roviv_line_picture_first = [](const VekError* error, roviv_engine* engine, const void* lexicon,
                                        const uint8_t* grey, int width, int height, int resolution,
                                        std::u16string& text) {
        if (!engine)
            throw common::KitError("roviv line picture has no recurrent engine");
        rereading::RovivLineReader reader(engine, false);
        return rereading::read_line_picture_first(error, reader, lexicon, grey, width, height, resolution, text);
    };
    s.vek_roviv_may_be_line_picture = [](const uint8_t* grey, int width, int height) {
        return rereading::line_picture_rows(grey, width, height, false).rows() > 0 ? 1 : 0;
    };
    s.vek_roviv_line_picture = [](roviv_engine* engine, const uint8_t* grey, int width, int height, int resolution,
                                  std::u16string& text, double& confidence) {
        if (!engine)
            throw common::KitError("roviv line picture has no recurrent engine");
        rereading::RovivLineReader reader(engine, false);
        rereading::RnnReading reading;
        text.clear();
        const rereading::LineWords words = rereading::line_words_of(engine);
        if (!rereading::read_line_picture(reader, grey, width, height, resolution, true, reading,
                words.known ? &words : nullptr))
            return 0;
        text = reading.text;
        confidence = reading.mean_proba;
        return 1;
    };
    if (!s.roviv_clone_engine)
        s.roviv_clone_engine = roviv_clone_engine;
    if (!s.vek_rnnocr_clone)
        s.vek_rnnocr_clone = [](roviv_engine* e) -> roviv_engine* {
            roviv_engine* c = nullptr;
            if (roviv_clone_engine(e, &c) == 0)
                return c;
            if (c)
                roviv_close(c);
            return nullptr;
        };
    if (!s.vek_rnnocr_close)
        s.vek_rnnocr_close = roviv_close;
    if (!s.roviv_get_nth_language)
        s.roviv_get_nth_language = roviv_get_nth_language;
    if (!s.roviv_get_last_error)
        s.roviv_get_last_error = roviv_get_last_error;
}
