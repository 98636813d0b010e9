// Latin re-processing of a recurrent-network result: runs of characters that are Latin, look
// Latin or are too doubtful to trust are cut out of the page over their line's height, read by
// a Latin engine, and replaced by its words unless that reading is clearly less confident than
// the characters it would replace. A second scan does the same for Latin text turned a quarter
// turn inside vertical lines, on each line's own black-and-white image.
//
// The static entry points scan a copy of the result and put the copy in place only when the
// whole scan succeeded: a failure (of the Latin engine, of a debug write, of an edit) leaves the
// caller's result as it was.
#pragma once

#include "result/basic_ocr_result.h"
#include "result/ocr_engine.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace ocr
{

class ReprocessLatinFromBasicOcrResult
{
public:
    // `image` is the page in the result's coordinates; without it the result is left unchanged.
    static void reprocess_latin_zones(const boost::shared_ptr<BasicOCRResult>& result,
        const boost::shared_ptr<OCREngine>& engine, const common::Image* image, bool exclude_tilde,
        const boost::filesystem::path& debug_directory, bool print_images, int& debug_counter);
    static void reprocess_rotated_latin_zones(const boost::shared_ptr<BasicOCRResult>& result,
        const boost::shared_ptr<OCREngine>& engine, const common::Image* image, bool exclude_tilde,
        const boost::filesystem::path& debug_directory, bool print_images, int& debug_counter);

    ReprocessLatinFromBasicOcrResult(const boost::shared_ptr<BasicOCRResult>& result,
        const boost::shared_ptr<OCREngine>& engine, const common::Image* image, bool exclude_tilde,
        const boost::filesystem::path& debug_directory, bool print_images, int& debug_counter);

    // The scans edit `result` in place.
    void reprocess_latin_zones();
    void reprocess_rotated_latin_zones();

    bool insert_latin_result_if_needed(const Box& run_box, const boost::shared_ptr<common::BasicImage>& line_image,
        const Box& line_box, const common::BasicCoordinate<double>& line_image_origin, common::ID<Blob> blob_before,
        common::ID<Blob> blob_after, common::ID<Word> word_before, common::ID<Word>& word_after, common::ID<Line> line,
        bool rotated, bool all_lower, bool all_upper, const std::vector<common::ID<Blob>>& run);
    bool has_at_least_one_latin_character_before_other_alphabet(
        const wchar_t* first, const wchar_t* last, common::ID<Blob> blob) const;
    bool char_is_in_latin_list_to_not_reprocess(wchar_t c) const { return c == L'~' && exclude_tilde; }
    static double get_blobs_average_proba(const boost::shared_ptr<OCRResult>& result);
    static void replace_upper_case_letters_by_lower_case(const boost::shared_ptr<BasicOCRResult>& result);
    static void replace_lower_case_letters_by_upper_case(const boost::shared_ptr<BasicOCRResult>& result);
    void adapt_word_box_to_content();
    static void recreate_image_from_blobs(common::BasicImage& output, const std::vector<common::ID<Blob>>& blobs,
        const OCRResult& result, const boost::shared_ptr<common::BasicImage>& source,
        const common::BasicCoordinate<double>& origin);

    boost::shared_ptr<BasicOCRResult> result;
    boost::shared_ptr<OCREngine> latin_engine;
    std::unordered_set<wchar_t> latin_like_characters;
    const common::Image* image;
    bool exclude_tilde;
    boost::filesystem::path debug_directory;
    bool print_images;
    int& debug_counter;
};

// Experimental: always refused.
void recreate_latin_result_using_bidi(const boost::shared_ptr<BasicOCRResult>& result);

} // namespace ocr
