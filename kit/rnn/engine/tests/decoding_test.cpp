#include "decoding.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace ocr;
using common::BasicCoordinate;
using common::BasicImage;

std::vector<LabelAndDico> labels(std::initializer_list<int> l)
{
    std::vector<LabelAndDico> path;
    for (int v : l)
        path.push_back({ v, false });
    return path;
}

TEST(BestPath, WinnerOfEveryFrame)
{
    struct Case {
        const char* what;
        std::vector<float> frames; // rows of 4 labels, the last the blank
        int reject;
        std::vector<int> path;
    };
    const std::vector<Case> cases = {
        { "highest wins", { 0.1f, 0.7f, 0.1f, 0.1f, 0.6f, 0.2f, 0.1f, 0.1f }, -1, { 1, 0 } },
        { "all zero gives label 0", { 0, 0, 0, 0 }, -1, { 0 } },
        { "all negative gives label 0", { -1, -2, -3, -4 }, -1, { 0 } },
        { "ties go to the lower label", { 0.1f, 0.4f, 0.4f, 0.1f }, -1, { 1 } },
        { "blank is -1", { 0.1f, 0.1f, 0.1f, 0.7f }, -1, { -1 } },
        { "blank is -1 whatever the reject", { 0.1f, 0.1f, 0.1f, 0.7f }, 2, { -1 } },
        { "a rejected label is -1", { 0.1f, 0.1f, 0.7f, 0.1f }, 2, { -1 } },
        { "no frame", {}, -1, {} },
    };
    for (const auto& c : cases) {
        const auto m = ActivationMatrix::from_count(c.frames.data(), int64_t(c.frames.size()), 4);
        std::vector<LabelAndDico> path { { 9, true } };
        create_best_path_from_activations_no_decision(m, path, c.reject);
        std::vector<int> got;
        for (const auto& p : path) {
            got.push_back(p.label);
            EXPECT_FALSE(p.in_dictionary);
        }
        EXPECT_EQ(got, c.path) << c.what;
    }
}

TEST(BestPath, WinnerIsTheFirstStrictlyLargestOfAPlainScan)
{
    // Frames of every width around the four-label steps, drawn from few values so that ties
    // are common, with zeros of both signs, negatives and NaNs among them.
    std::mt19937 gen(41);
    const float values[] = { 0.0f, -0.0f, 0.25f, 0.5f, 0.75f, 1.0f, -0.5f, std::nanf("") };
    for (int L = 1; L <= 19; ++L)
        for (int draw = 0; draw < 200; ++draw) {
            const int frames = 3;
            std::vector<float> m(size_t(L) * frames);
            for (float& v : m)
                v = values[gen() % (draw % 2 ? 8 : 6)];
            std::vector<LabelAndDico> path;
            create_best_path_from_activations_no_decision(ActivationMatrix::from_count(m.data(), int64_t(m.size()), L),
                                                          path, -1);
            ASSERT_EQ(path.size(), size_t(frames));
            for (int t = 0; t < frames; ++t) {
                float best = 0.0f;
                int winner = 0;
                for (int k = 0; k < L; ++k)
                    if (m[size_t(t * L + k)] > best) {
                        best = m[size_t(t * L + k)];
                        winner = k;
                    }
                ASSERT_EQ(path[size_t(t)].label, winner == L - 1 ? -1 : winner) << "L " << L << " draw " << draw;
            }
        }
}

TEST(BestPath, WinnerWithoutRejectLabel)
{
    EXPECT_EQ(get_index_max_element_without_reject({ 0.5f, 0.9f }), 0);
    EXPECT_EQ(get_index_max_element_without_reject({ 0.0000001f, 0.9f }), 1);
    EXPECT_EQ(get_index_max_element_without_reject({ 0.3f }), 0);
    EXPECT_EQ(get_index_max_element_without_reject({ 0.2f, 0.6f, 0.6f, 1.0f }), 1);
    EXPECT_THROW(get_index_max_element_without_reject({}), common::KitError);
}

TEST(BestPath, CollapseRule)
{
    const std::wstring alphabet = L"?ab ";
    struct Case {
        std::vector<LabelAndDico> path;
        std::wstring text;
    };
    for (const auto& c : std::vector<Case> { { labels({ 1, 1, 1, -1, 1 }), L"aa" }, { labels({ 1, 1, 1 }), L"a" },
             { labels({ 1, 2, 2, -1, -1, 3, 2 }), L"ab b" }, { labels({ -1, -1 }), L"" }, { {}, L"" } })
        EXPECT_EQ(collapse_label_path(c.path, alphabet), c.text);
    EXPECT_THROW(collapse_label_path(labels({ 7 }), alphabet), common::KitError);
}

TEST(BestPath, OutputSizeMustBeAlphabetPlusBlank)
{
    std::vector<float> data(10, 0.1f);
    const auto five = ActivationMatrix::from_count(data.data(), 10, 5);
    EXPECT_NO_THROW(check_output_matches_alphabet(five, L"abcd"));
    EXPECT_THROW(check_output_matches_alphabet(five, L"abc"), common::KitError);
    EXPECT_THROW(check_output_matches_alphabet(five, L"abcde"), common::KitError);
    EXPECT_THROW(ActivationMatrix::from_count(data.data(), 10, 0), common::KitError);
    BasicOCRResult result;
    BasicImage line(common::ImageSize { 10, 10 }, common::IMAGE_TYPE_BINARY, 300, 300);
    LineNormalizer normalizer(32, 10000);
    std::vector<BoxPlusIsConnected> components;
    EXPECT_THROW(best_label_seq_no_lexicon(result, false, five, L"ab", line, { 0, 0 }, normalizer, components, 4, 2),
        common::KitError);
}

// Identity mapping from normalized columns to line columns, stride 1 and no offset.
struct Fixture : ::testing::Test {
    LineNormalizer normalizer { 32, 10000 };
    Fixture() { normalizer.set_x_mapping(0, 1.0); }
};

using Activations = Fixture;

TEST_F(Activations, RunsBecomeActivationsWithMeanProbabilityAndSpan)
{
    // Labels: 0 '?', 1 'a', 2 ' ', blank 3.
    const std::vector<float> m = { 0, 0.8f, 0, 0.2f, 0, 0.6f, 0, 0.4f, 0, 0, 0, 1, 0, 0.9f, 0, 0.1f };
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), 4);
    std::vector<BoxPlusIsConnected> components = { { Box(3, 10, 0, 0), 0 }, { Box(10, 10, 6, 0), 0 } };
    std::vector<Activation> activations;
    connect_activations_to_closest_box_and_push_activations_scores(
        0, 1, components, { 100, 0 }, activations, labels({ 1, 1, -1, 1 }), matrix, L"?a ", -1, normalizer);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_DOUBLE_EQ(activations[0].probability, (double(0.8f) + double(0.6f)) / 2.0);
    EXPECT_DOUBLE_EQ(activations[0].span.left(), 100);
    EXPECT_DOUBLE_EQ(activations[0].span.right(), 101);
    EXPECT_DOUBLE_EQ(activations[1].probability, 0.9f);
    EXPECT_EQ(activations[1].character, L'a');
    EXPECT_THROW(connect_activations_to_closest_box_and_push_activations_scores(0, 1, components, { 0, 0 }, activations,
                     labels({ 1, 1, 1, 1, 1 }), matrix, L"?a ", -1, normalizer),
        common::KitError); // longer than the activations
    EXPECT_THROW(connect_activations_to_closest_box_and_push_activations_scores(
                     0, 1, components, { 0, 0 }, activations, labels({ 3 }), matrix, L"?a ", -1, normalizer),
        common::KitError); // the blank label is no character
}

TEST_F(Activations, NearestComponentAndTies)
{
    std::vector<BoxPlusIsConnected> components = { { Box(4, 10, 0, 0), 0 }, { Box(16, 10, 12, 0), 0 } };
    // Span 8..8 lies 4 from both: the first in the list (smaller left) wins.
    const Box got = get_nearest_box_alongs_x_axis_and_set_assigned(Box(8, 0, 8, 0), components, 1);
    EXPECT_EQ(got, components[0].box);
    EXPECT_EQ(components[0].nb_activations, 1);
    EXPECT_EQ(components[1].nb_activations, 0);
    EXPECT_EQ(get_nearest_connected_box_alongs_x_axis(Box(20, 0, 20, 0), components), &components[0]);
    std::vector<BoxPlusIsConnected> none;
    EXPECT_EQ(get_nearest_box_alongs_x_axis_and_set_assigned(Box(1, 1, 0, 0), none, 1), Box(0, 0, 0, 0));
    EXPECT_EQ(get_nearest_connected_box_alongs_x_axis(Box(1, 1, 0, 0), none), nullptr);
}

TEST_F(Activations, NoiseThresholdFollowsCharacterCount)
{
    struct Case {
        int characters;
        int line_height;
        bool noise;
    };
    // A component 3 pixels right of the target, at the same height.
    const Box right_of(13, 10, 10, 0);
    for (const Case& c :
        std::vector<Case> { { 1, 16, false }, { 1, 8, true }, { 2, 8, false }, { 2, 5, true }, { 1, 12, false } }) {
        const BoxPlusIsConnected target { Box(7, 10, 0, 0), c.characters };
        EXPECT_EQ(is_noise(target, right_of, c.line_height), c.noise) << c.characters << " " << c.line_height;
    }
    std::vector<BoxPlusIsConnected> components
        = { { Box(7, 10, 0, 0), 1 }, { Box(13, 10, 10, 0), 0 }, { Box(40, 10, 37, 0), 0 } };
    AttachmentMap map;
    connect_all_remaining_connected_components_to_nearest(components, {}, map, 16);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[Box(7, 10, 0, 0)], (std::vector<Box> { Box(13, 10, 10, 0) }));
}

TEST_F(Activations, LineOfWordsAndBlobs)
{
    // "ab cd" on components: a and b touch (one component), c, d with a dot above it.
    const std::wstring alphabet = L"?abcd ";
    const int L = int(alphabet.size()) + 1;
    const std::vector<int> path_labels = { 1, 2, 6, 6, 3, 4, 4 };
    std::vector<float> m(path_labels.size() * size_t(L), 0.0f);
    for (size_t t = 0; t < path_labels.size(); ++t)
        m[t * size_t(L) + size_t(path_labels[t] == 6 ? 5 : path_labels[t])] = 0.5f + 0.05f * float(t);
    // Path with frame 2 blank and frame 3 a space.
    const auto path = labels({ 1, 2, -1, 5, 3, -1, 4 });
    for (size_t t = 0; t < path.size(); ++t)
        if (path[t].label >= 0)
            m[t * size_t(L) + size_t(path[t].label)] = 0.5f + 0.05f * float(t);
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), L);
    std::vector<BoxPlusIsConnected> components
        = { { Box(2, 20, 0, 4), 0 }, { Box(5, 20, 4, 4), 0 }, { Box(9, 3, 8, 0), 0 }, { Box(8, 20, 6, 8), 0 } };
    std::sort(components.begin(), components.end());
    BasicImage line(common::ImageSize { 10, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
    line.set_all_pixels_to_white();
    normalizer.measure(line); // line height 20 for the noise test
    BasicOCRResult result;
    const auto id = calculate_blobs_and_create_result_from_path(
        0, 1, line, { 0, 0 }, normalizer, result, false, path, matrix, alphabet, -1, components);
    ASSERT_FALSE(id.is_null());
    const auto first_word = result.get_first_word(common::ID<Line>(id));
    ASSERT_FALSE(first_word.is_null());
    const auto blob1 = result.get_first_blob(first_word);
    EXPECT_EQ(result.get_value(blob1), L"ab"); // both letters on one component
    EXPECT_NEAR(result.get_local_proba(blob1), (0.5 + 0.55) / 2, 1e-6);
    EXPECT_TRUE(result.get_next_blob(blob1).is_null());
    const auto second_word = result.get_next_word(first_word);
    ASSERT_FALSE(second_word.is_null());
    const auto c = result.get_first_blob(second_word);
    EXPECT_EQ(result.get_value(c), L"c");
    const auto d = result.get_next_blob(c);
    ASSERT_FALSE(d.is_null());
    EXPECT_EQ(result.get_value(d), L"d");
    EXPECT_EQ(result.get_point_size(d), 120);
    EXPECT_TRUE(result.get_next_word(second_word).is_null());
    // The line's box is the union of the component boxes, the dot attached to c or d included.
    const auto box = result.get_coordinates(common::ID<Line>(id));
    EXPECT_EQ(box, Box(9, 20, 0, 0));
    EXPECT_EQ(result.get_first_line(result.get_first_text_zone(0)), common::ID<Line>(id));
    // A second line is linked after the first in the zone.
    std::vector<BoxPlusIsConnected> again = components;
    for (auto& comp : again)
        comp.nb_activations = 0;
    const auto id2 = calculate_blobs_and_create_result_from_path(
        0, 1, line, { 0, 0 }, normalizer, result, false, path, matrix, alphabet, -1, again);
    EXPECT_EQ(result.get_next_line(common::ID<Line>(id)), common::ID<Line>(id2));
    EXPECT_EQ(result.get_next_line_in_page(common::ID<Line>(id)), common::ID<Line>(id2));
}

TEST_F(Activations, NothingToReadAddsNothing)
{
    const std::wstring alphabet = L"?a ";
    std::vector<float> m(3 * 4, 0.0f);
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), 4);
    BasicImage line(common::ImageSize { 8, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
    for (const auto& path : { labels({ -1, -1, -1 }), labels({ 2, -1, 2 }) }) {
        BasicOCRResult result;
        std::vector<BoxPlusIsConnected> components;
        EXPECT_TRUE(calculate_blobs_and_create_result_from_path(
            0, 1, line, { 0, 0 }, normalizer, result, false, path, matrix, alphabet, -1, components)
                        .is_null());
        EXPECT_TRUE(result.get_first_text_zone(0).is_null());
        EXPECT_TRUE(result.lines.data.empty());
    }
}

TEST_F(Activations, WithoutComponentsEachWordIsOneBlob)
{
    const std::wstring alphabet = L"?ab ";
    std::vector<float> m(3 * 5, 0.3f);
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), 5);
    BasicImage line(common::ImageSize { 8, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
    BasicOCRResult result;
    std::vector<BoxPlusIsConnected> components;
    const auto id = calculate_blobs_and_create_result_from_path(
        0, 1, line, { 0, 0 }, normalizer, result, false, labels({ 1, 2, 1 }), matrix, alphabet, -1, components);
    ASSERT_FALSE(id.is_null());
    const auto blob = result.get_first_blob(result.get_first_word(common::ID<Line>(id)));
    EXPECT_EQ(result.get_value(blob), L"aba");
    EXPECT_EQ(result.get_coordinates(blob), Box(0, 0, 0, 0));
}

TEST_F(Activations, RightToLeftLineIsInVisualOrder)
{
    // Hebrew alef, bet: logical order alef then bet; visual left to right bet then alef.
    const std::wstring alphabet = L"?\u05D0\u05D1";
    std::vector<float> m(2 * 4, 0.0f);
    m[1] = 0.9f;
    m[4 + 2] = 0.8f;
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), 4);
    BasicImage line(common::ImageSize { 8, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
    BasicOCRResult result;
    std::vector<BoxPlusIsConnected> components;
    const auto id = calculate_blobs_and_create_result_from_path(
        0, 1, line, { 0, 0 }, normalizer, result, false, labels({ 1, 2 }), matrix, alphabet, -1, components);
    const auto blob = result.get_first_blob(result.get_first_word(common::ID<Line>(id)));
    EXPECT_EQ(result.get_value(blob), L"\u05D1\u05D0");
    EXPECT_EQ(result.get_text_direction(blob), common::RIGHT_TO_LEFT);
}

} // namespace

#include "image/image_file.h"

#include <boost/filesystem.hpp>

namespace
{

TEST(DebugPicture, ComponentsOfEachCharacterOutlined)
{
    LineNormalizer normalizer(32, 10000);
    normalizer.set_x_mapping(0, 1.0);
    const std::wstring alphabet = L"?ab";
    std::vector<float> m(2 * 4, 0.0f);
    m[1] = 0.9f;
    m[4 + 2] = 0.9f;
    const auto matrix = ActivationMatrix::from_count(m.data(), int64_t(m.size()), 4);
    BasicImage line(common::ImageSize { 30, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
    line.set_all_pixels_to_white();
    for (int y = 5; y < 15; ++y)
        for (int x : { 2, 3, 12, 13 })
            line.set_pixel(x, y, 1);
    std::vector<BoxPlusIsConnected> components;
    get_all_connected_components(components, line);
    ASSERT_EQ(components.size(), 2u);
    const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("blobs-%%%%%%");
    boost::filesystem::create_directories(dir);
    const auto file = dir / "blobs_and_boxes_0.png";
    BasicOCRResult result;
    // Stride 10: frame 0 covers columns 0..9, frame 1 columns 10..19.
    calculate_blobs_and_create_result_from_path(
        0, 10, line, { 0, 0 }, normalizer, result, false, labels({ 1, 2 }), matrix, alphabet, -1, components, &file);
    const BasicImage picture = common::read_image(file);
    EXPECT_EQ(picture.width(), 30);
    // The first character's outline is drawn in its colour, the second's in another (the PNG
    // may come back as a palette read as grey).
    const unsigned white = picture.type() == common::IMAGE_TYPE_RGB ? 0xFFFFFFu : 255u;
    EXPECT_NE(picture.get_pixel(0, 0), white);
    EXPECT_EQ(picture.get_pixel(25, 18), white);
    EXPECT_NE(picture.get_pixel(0, 0), picture.get_pixel(10, 0));
    boost::filesystem::remove_all(dir);
}

} // namespace

namespace
{

TEST(LineBuilding, AFirstZoneOfAnotherKindIsKept)
{
    BasicOCRResult result;
    result.first_zone
        = result.zones.add(BasicZone(-1, -1, -1, Box(50, 50, 0, 0), kLeftToRight, OCRResult::ZONE_GRAPHIC));
    Activation a;
    a.character = L'a';
    BasicImage line(common::ImageSize { 8, 8 }, common::IMAGE_TYPE_BINARY, 300, 300);
    const auto id = build_ocr_result_from_activations_and_computed_blobs(result, false, { a }, {}, line, false);
    ASSERT_FALSE(id.is_null());
    const auto text_zone = result.get_first_text_zone(0);
    ASSERT_FALSE(text_zone.is_null());
    EXPECT_EQ(result.get_first_line(text_zone), common::ID<Line>(id));
    // The graphic zone still follows.
    EXPECT_EQ(result.get_zone_type(result.get_next_zone(common::ID<Zone>(text_zone))), OCRResult::ZONE_GRAPHIC);
}

} // namespace

namespace
{

// Lines of Arabic as the image shows them, left to right, one character every 20 pixels: the
// line's words and characters come out in reading order (right to left), digits and runs of
// digits left to right inside them, each character keeping its own box.
TEST(RightToLeftLines, WordsAndCharactersInReadingOrderWithDigitsLeftToRight)
{
    using D = common::TextDirection;
    constexpr D R = common::RIGHT_TO_LEFT, L = common::LEFT_TO_RIGTH;
    struct Word {
        std::wstring text;
        std::vector<int> lefts; // of its characters' boxes
        std::vector<D> directions;
    };
    struct Case {
        const char* name;
        std::wstring image;
        std::vector<Word> words;
    };
    const Case cases[] = {
        { "two Arabic words", L"\u0628\u062A \u062B\u062C",
            { { L"\u062C\u062B", { 80, 60 }, { R, R } }, { L"\u062A\u0628", { 20, 0 }, { R, R } } } },
        { "European digits left of an Arabic word", L"12 \u0628\u062A",
            { { L"\u062A\u0628", { 80, 60 }, { R, R } }, { L"12", { 0, 20 }, { L, L } } } },
        { "a number between two Arabic words", L"\u0628 12 \u062A",
            { { L"\u062A", { 100 }, { R } }, { L"12", { 40, 60 }, { L, L } }, { L"\u0628", { 0 }, { R } } } },
        { "Arabic-Indic digits", L"\u0661\u0662 \u0628",
            { { L"\u0628", { 60 }, { R } }, { L"\u0661\u0662", { 0, 20 }, { L, L } } } },
        { "digits inside an Arabic word's run", L"\u062812\u062A",
            { { L"\u062A12\u0628", { 60, 20, 40, 0 }, { R, L, L, R } } } },
        { "one word", L"\u0628\u062A\u062B", { { L"\u062B\u062A\u0628", { 40, 20, 0 }, { R, R, R } } } },
        { "a full stop left of the word ends it", L".\u0628\u062A",
            { { L"\u062A\u0628.", { 40, 20, 0 }, { R, R, R } } } },
        { "digits alone", L"12", { { L"12", { 0, 20 }, { L, L } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Activation> activations;
        for (size_t i = 0; i < c.image.size(); ++i) {
            Activation a;
            a.character = c.image[i];
            const double x = 20.0 * double(i);
            a.box = c.image[i] == L' ' ? Box(0, 0, 0, 0) : Box(x + 10, 20, x, 0);
            a.span = a.box;
            a.probability = 0.9;
            activations.push_back(a);
        }
        BasicOCRResult result;
        BasicImage line(common::ImageSize { 200, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
        const auto id = build_ocr_result_from_activations_and_computed_blobs(result, false, activations, {}, line, true);
        ASSERT_FALSE(id.is_null());
        std::vector<Word> got;
        for (auto w = result.get_first_word(common::ID<Line>(id)); !w.is_null(); w = result.get_next_word(w)) {
            Word word;
            for (auto b = result.get_first_blob(w); !b.is_null(); b = result.get_next_blob(b)) {
                word.text += result.get_value(b);
                word.lefts.push_back(int(result.get_coordinates(b).left()));
                word.directions.push_back(D(result.get_text_direction(b)));
            }
            got.push_back(word);
        }
        ASSERT_EQ(got.size(), c.words.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].text, c.words[k].text) << "word " << k;
            EXPECT_EQ(got[k].lefts, c.words[k].lefts) << "word " << k;
            EXPECT_EQ(got[k].directions, c.words[k].directions) << "word " << k;
        }
    }
    // Nothing read, or only spaces: no line, and no zone made for it.
    for (const std::wstring& image : { std::wstring(), std::wstring(L"  ") }) {
        std::vector<Activation> activations;
        for (wchar_t ch : image) {
            Activation a;
            a.character = ch;
            activations.push_back(a);
        }
        BasicOCRResult result;
        BasicImage line(common::ImageSize { 20, 20 }, common::IMAGE_TYPE_BINARY, 300, 300);
        EXPECT_TRUE(build_ocr_result_from_activations_and_computed_blobs(result, false, activations, {}, line, true)
                        .is_null());
        EXPECT_TRUE(result.get_first_text_zone(result.get_first_page()).is_null());
    }
}

} // namespace
