// The result of a page segmentor: lines in reading order, each a chain of words, each word a
// chain of blobs, each blob a set of pooled atoms, with alternate readings at every level and a
// probability of existence for each line, word and blob. Readers only read: once a segmentor
// returns its text, nothing changes it until that segmentor's next segment, so several threads
// may read it at once.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"
#include "result/id.h"
#include "result/pool.h"
#include "text/Bidi.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <unordered_set>
#include <vector>

namespace ocr_rnn {

struct SegmentedLine;
struct SegmentedWord;
struct SegmentedBlob;
struct SegmentedAtom;
struct BasicSegmentedLine;
struct BasicSegmentedWord;
struct BasicSegmentedBlob;
struct BasicSegmentedAtom;

using Box = common::BasicBox<double>;
using LineId = common::ID<SegmentedLine>;
using WordId = common::ID<SegmentedWord>;
using BlobId = common::ID<SegmentedBlob>;
using AtomId = common::ID<SegmentedAtom>;

class SegmentedText {
public:
    virtual ~SegmentedText() = default;
    // The text as a Dia diagram in `path` (its atoms' pictures beside it), for debugging.
    void export_to_dia(const boost::filesystem::path& path) const;

    virtual LineId get_first_line() const = 0;
    virtual LineId get_next_line(const LineId& line) const = 0;
    virtual double get_proba_of_existence(const LineId& line) const = 0;
    virtual WordId get_first_word(LineId line) const = 0;
    virtual WordId get_next_alternate(WordId word) const = 0;
    virtual WordId get_next_word(WordId word) const = 0;
    virtual double get_proba_of_existence(const WordId& word) const = 0;
    virtual BlobId get_first_blob(WordId word) const = 0;
    virtual BlobId get_next_alternate(BlobId blob) const = 0;
    virtual BlobId get_next_blob(BlobId blob) const = 0;
    virtual double get_proba_of_existence(const BlobId& blob) const = 0;
    virtual int nb_pixels(const BlobId& blob) const = 0;
    virtual int nb_blobs() const = 0;
    virtual int get_number_of_atoms(BlobId blob) const = 0;
    virtual AtomId get_atom(BlobId blob, int index) const = 0;
    virtual int nb_pixels(const AtomId& atom) const = 0;
    virtual bool is_dropcap(const LineId& line) const = 0;
    virtual bool is_inverted(const LineId& line) const = 0;
    virtual const common::Image* get_binarized_image() = 0;
    virtual const common::Image* get_grey_level_image() = 0;
    virtual const Box& get_bounding_box(const LineId& line) const = 0;
    virtual const Box& get_statistical_box(const LineId& line) const = 0;
    // The line's stored image, or one composed from the blob images of its main reading.
    virtual boost::shared_ptr<common::BasicImage> get_binarized_image_with_line_removal(const LineId& line) const = 0;
    virtual const Box& getBoundingBox(const BlobId& blob) const = 0;
    virtual boost::shared_ptr<common::BasicImage>& get_binarized_image(const BlobId& blob) = 0;
    virtual const Box& getBoundingBox(const WordId& word) const = 0;
    virtual boost::shared_ptr<common::BasicImage>& get_binarized_image(const WordId& word) = 0;
    virtual const Box& getBoundingBox(const AtomId& atom) const = 0;
    virtual common::BasicImage& get_binarized_image(const AtomId& atom) = 0;
    virtual common::TextDirection get_global_text_direction() const = 0;

    int nb_lines() const;
    // Every word (alternates included) of every line, each once, depth first.
    std::vector<WordId> get_all_words() const;
    std::vector<BlobId> get_all_blobs() const;
    std::vector<BlobId> get_all_blobs(const WordId& word) const;
    void push_current_next_and_alternates(std::vector<BlobId>& list, BlobId blob,
                                          std::unordered_set<BlobId>& visited) const;
    void push_current_next_and_alternates(std::vector<WordId>& list, WordId word,
                                          std::unordered_set<WordId>& visited) const;
    // Mean height/width of the atoms that look like full-size square characters; 1 when none.
    double estimate_asian_char_height_width_ratio() const;
};

struct BasicSegmentedLine {
    Box bounding_box;
    Box statistical_box;
    boost::shared_ptr<common::BasicImage> image;
    common::ID<BasicSegmentedWord> first_word;
    common::ID<BasicSegmentedLine> next_line;
    common::ID<BasicSegmentedLine> next_alternate;
    double proba_of_existence = 0;
    bool is_dropcap = false;
    bool is_inverted = false;
};

struct BasicSegmentedWord {
    common::ID<BasicSegmentedBlob> first_blob;
    common::ID<BasicSegmentedWord> next_word;
    common::ID<BasicSegmentedWord> next_alternate;
    Box box;
    boost::shared_ptr<common::BasicImage> image;
    double proba_of_existence = 0;

    BasicSegmentedWord() = default;
    // A blank binary image of the box's size at 300 dpi.
    BasicSegmentedWord(const Box& box, double proba);
    BasicSegmentedWord(const Box& box, const common::Image& image, double proba,
                       common::ID<BasicSegmentedBlob> first_blob, common::ID<BasicSegmentedWord> next_word,
                       common::ID<BasicSegmentedWord> next_alternate);
};

struct BasicSegmentedBlob {
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    common::ID<BasicSegmentedBlob> next_blob;
    common::ID<BasicSegmentedBlob> next_alternate;
    Box box;
    boost::shared_ptr<common::BasicImage> image;
    double proba_of_existence = 0;
    int32_t nb_pixels = 0;

    BasicSegmentedBlob() = default;
    BasicSegmentedBlob(const Box& box, double proba);
    BasicSegmentedBlob(const Box& box, const common::Image& image, double proba,
                       std::vector<common::ID<BasicSegmentedAtom>> atoms, common::ID<BasicSegmentedBlob> next_blob,
                       common::ID<BasicSegmentedBlob> next_alternate, double pixels);
};

// The pool copies atoms: the image is copied with them (explicitly, as images are move-only).
struct BasicSegmentedAtom {
    Box box;
    common::BasicImage image;
    int32_t nb_pixels = 0;

    BasicSegmentedAtom();
    BasicSegmentedAtom(const Box& box, common::BasicImage image, int32_t pixels);
    BasicSegmentedAtom(const BasicSegmentedAtom& other);
    BasicSegmentedAtom& operator=(const BasicSegmentedAtom& other);
};

class BasicSegmentedText : public SegmentedText {
public:
    BasicSegmentedText() = default;
    BasicSegmentedText(std::vector<BasicSegmentedLine> lines, std::vector<BasicSegmentedWord> words,
                       std::vector<BasicSegmentedBlob> blobs, common::Pool<BasicSegmentedAtom> atoms,
                       const common::Image& binarized, const common::Image& grey);

    LineId get_first_line() const override { return lines.empty() ? LineId() : LineId(0); }
    LineId get_next_line(const LineId& l) const override { return LineId(lines[l.id].next_line.id); }
    double get_proba_of_existence(const LineId& l) const override { return lines[l.id].proba_of_existence; }
    WordId get_first_word(LineId l) const override { return WordId(lines[l.id].first_word.id); }
    WordId get_next_alternate(WordId w) const override { return WordId(words[w.id].next_alternate.id); }
    WordId get_next_word(WordId w) const override { return WordId(words[w.id].next_word.id); }
    double get_proba_of_existence(const WordId& w) const override { return words[w.id].proba_of_existence; }
    BlobId get_first_blob(WordId w) const override { return BlobId(words[w.id].first_blob.id); }
    BlobId get_next_alternate(BlobId b) const override { return BlobId(blobs[b.id].next_alternate.id); }
    BlobId get_next_blob(BlobId b) const override { return BlobId(blobs[b.id].next_blob.id); }
    double get_proba_of_existence(const BlobId& b) const override { return blobs[b.id].proba_of_existence; }
    int nb_pixels(const BlobId& b) const override { return blobs[b.id].nb_pixels; }
    int nb_blobs() const override { return static_cast<int>(blobs.size()); }
    int get_number_of_atoms(BlobId b) const override { return static_cast<int>(blobs[b.id].atoms.size()); }
    AtomId get_atom(BlobId b, int i) const override { return AtomId(blobs[b.id].atoms[i].id); }
    int nb_pixels(const AtomId& a) const override { return atoms.data[a.id].first.nb_pixels; }
    bool is_dropcap(const LineId& l) const override { return lines[l.id].is_dropcap; }
    bool is_inverted(const LineId& l) const override { return lines[l.id].is_inverted; }
    const common::Image* get_binarized_image() override { return binarized_image; }
    const common::Image* get_grey_level_image() override { return grey_level_image; }
    const Box& get_bounding_box(const LineId& l) const override { return lines[l.id].bounding_box; }
    const Box& get_statistical_box(const LineId& l) const override { return lines[l.id].statistical_box; }
    boost::shared_ptr<common::BasicImage> get_binarized_image_with_line_removal(const LineId& line) const override;
    const Box& getBoundingBox(const BlobId& b) const override { return blobs[b.id].box; }
    boost::shared_ptr<common::BasicImage>& get_binarized_image(const BlobId& b) override { return blobs[b.id].image; }
    const Box& getBoundingBox(const WordId& w) const override { return words[w.id].box; }
    boost::shared_ptr<common::BasicImage>& get_binarized_image(const WordId& w) override { return words[w.id].image; }
    const Box& getBoundingBox(const AtomId& a) const override { return atoms.data[a.id].first.box; }
    common::BasicImage& get_binarized_image(const AtomId& a) override { return atoms.data[a.id].first.image; }
    common::TextDirection get_global_text_direction() const override { return global_text_direction; }

    // Empties the lists (capacities kept), frees every atom slot in increasing id order and
    // forgets the page images; the direction is kept.
    void clear();
    void set_next_line(const LineId& l, const LineId& next) { lines[l.id].next_line = next.id; }
    void set_next_word(const WordId& w, const WordId& next) { words[w.id].next_word = next.id; }
    void set_bounding_box(const LineId& l, const Box& box) { lines[l.id].bounding_box = box; }
    void set_statistical_box(const LineId& l, const Box& box) { lines[l.id].statistical_box = box; }

    std::vector<BasicSegmentedLine> lines;
    std::vector<BasicSegmentedWord> words;
    std::vector<BasicSegmentedBlob> blobs;
    common::Pool<BasicSegmentedAtom> atoms;
    const common::Image* binarized_image = nullptr;
    const common::Image* grey_level_image = nullptr;
    common::TextDirection global_text_direction = common::LEFT_TO_RIGTH;
};

// A blank binary image of the box's size (truncated differences) at 300 dpi.
boost::shared_ptr<common::BasicImage> blank_image_of(const Box& box);

} // namespace ocr_rnn
