// The segmented-text model: its walks over the lattice, the composed line images, the atom
// pool's reuse of ids, and the size estimate of square characters.
#include "segmented_text.h"

#include <gtest/gtest.h>

using namespace ocr_rnn;

namespace {

BasicSegmentedBlob blob_at(double left, double top, double right, double bottom)
{
    return BasicSegmentedBlob(Box(right, bottom, left, top), 1.0);
}

std::vector<int> ids(const std::vector<BlobId>& list)
{
    std::vector<int> out;
    for (const auto& b : list)
        out.push_back(b.id);
    return out;
}

} // namespace

TEST(SegmentedText, EmptyTextHasNothingToWalk)
{
    BasicSegmentedText text;
    EXPECT_TRUE(text.get_first_line().is_null());
    EXPECT_EQ(text.nb_lines(), 0);
    EXPECT_TRUE(text.get_all_words().empty());
    EXPECT_TRUE(text.get_all_blobs().empty());
    EXPECT_EQ(text.estimate_asian_char_height_width_ratio(), 1.0);
}

// A -> B -> C with A's alternate D running into C: A, D, C, B, each once.
TEST(SegmentedText, LatticeWalksListEachRecordOnceDepthFirst)
{
    BasicSegmentedText text;
    for (int i = 0; i < 4; ++i)
        text.blobs.push_back(blob_at(i, 0, i + 1, 1));
    text.blobs[0].next_blob = 1;
    text.blobs[1].next_blob = 2;
    text.blobs[0].next_alternate = 3;
    text.blobs[3].next_blob = 2;
    BasicSegmentedWord word(Box(4, 1, 0, 0), 1.0);
    word.first_blob = 0;
    text.words.push_back(word);
    // A second word shared by two lines, listed under the first line only.
    BasicSegmentedWord shared(Box(4, 1, 0, 0), 1.0);
    shared.first_blob = 2;
    text.words.push_back(shared);
    text.words[0].next_word = 1;
    BasicSegmentedLine first, second;
    first.first_word = 0;
    first.next_line = 1;
    second.first_word = 1;
    text.lines = {first, second};

    EXPECT_EQ(text.nb_lines(), 2);
    EXPECT_EQ(ids(text.get_all_blobs(WordId(0))), (std::vector<int> {0, 3, 2, 1}));
    const auto words = text.get_all_words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(ids(text.get_all_blobs()), (std::vector<int> {0, 3, 2, 1}));
}

TEST(SegmentedText, LineImageIsTheStoredOneOrComposedFromTheMainBlobs)
{
    BasicSegmentedText text;
    BasicSegmentedLine stored;
    stored.image = blank_image_of(Box(5, 5, 0, 0));
    BasicSegmentedLine composed;
    composed.bounding_box = Box(30, 20, 10, 10);
    composed.first_word = 0;
    BasicSegmentedLine empty_box;
    text.lines = {stored, composed, empty_box};
    BasicSegmentedWord word(Box(30, 20, 10, 10), 1.0);
    word.first_blob = 0;
    text.words.push_back(word);
    text.blobs = {blob_at(12, 11, 14, 13), blob_at(20, 10, 22, 12)};
    text.blobs[0].image->set_pixel(0, 0, 1);
    text.blobs[0].next_alternate = 1; // an alternate is not drawn
    text.blobs[1].image->set_pixel(1, 1, 1);

    EXPECT_EQ(text.get_binarized_image_with_line_removal(LineId(0)).get(), stored.image.get());
    const auto image = text.get_binarized_image_with_line_removal(LineId(1));
    ASSERT_EQ(image->width(), 20);
    ASSERT_EQ(image->height(), 10);
    EXPECT_EQ(image->nb_black_pixels(), 1);
    EXPECT_EQ(image->get_pixel(2, 1), 1u);
    const auto nothing = text.get_binarized_image_with_line_removal(LineId(2));
    EXPECT_EQ(nothing->width() + nothing->height(), 0);
}

TEST(SegmentedText, ClearFreesAtomIdsToBeHandedOutFromTheHighest)
{
    BasicSegmentedText text;
    for (int i = 0; i < 3; ++i)
        text.atoms.add(BasicSegmentedAtom());
    text.global_text_direction = common::VERTICAL;
    text.clear();
    std::vector<int> next;
    for (int i = 0; i < 4; ++i)
        next.push_back(text.atoms.add(BasicSegmentedAtom()).id);
    EXPECT_EQ(next, (std::vector<int> {2, 1, 0, 3}));
    EXPECT_EQ(text.global_text_direction, common::VERTICAL);
}

// Atoms count when over 70 % of the line's extent across and strictly square enough; a line
// without a statistical box counts none instead of dividing by zero.
TEST(SegmentedText, SquareCharacterEstimate)
{
    struct Case {
        common::TextDirection direction;
        Box statistical;
        Box atom;
        double expected;
    };
    const std::vector<Case> cases = {
        {common::VERTICAL, Box(10, 100, 0, 0), Box(8, 8.8, 0, 0), 1.1},   // 80 % wide, 1.1 high
        {common::VERTICAL, Box(10, 100, 0, 0), Box(8, 9.6, 0, 0), 1.0},   // 1.2: not counted
        {common::LEFT_TO_RIGTH, Box(100, 10, 0, 0), Box(9, 9, 0, 0), 1.0}, // exactly 1
        {common::LEFT_TO_RIGTH, Box(100, 10, 0, 0), Box(12, 9, 0, 0), 0.75},
        {common::LEFT_TO_RIGTH, Box(100, 10, 0, 0), Box(100, 5, 0, 0), 1.0}, // too low
        {common::LEFT_TO_RIGTH, Box(), Box(9, 9, 0, 0), 1.0},               // no statistics
        {common::LEFT_TO_RIGTH, Box(100, 10, 0, 0), Box(0, 9, 0, 0), 1.0},  // zero width
    };
    for (const Case& c : cases) {
        BasicSegmentedText text;
        text.global_text_direction = c.direction;
        BasicSegmentedLine line;
        line.statistical_box = c.statistical;
        line.first_word = 0;
        text.lines.push_back(line);
        BasicSegmentedWord word;
        word.first_blob = 0;
        text.words.push_back(word);
        BasicSegmentedBlob blob;
        blob.atoms.push_back(text.atoms.add(BasicSegmentedAtom(c.atom, common::BasicImage(), 1)));
        text.blobs.push_back(blob);
        EXPECT_NEAR(text.estimate_asian_char_height_width_ratio(), c.expected, 1e-12);
    }
}
