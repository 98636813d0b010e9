// Recognition languages of other alphabets through the framework: Greek and Russian pages read
// with their own dictionaries, lexicons and characters; a context of two alphabets is refused; a
// resource folder without the Greek dictionary says so and still reads English.
#include "Qune15/Qune15.h"
#include "ocr_pages.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Qune;
namespace fs = std::filesystem;
using namespace qune_test;

namespace {

constexpr QUNE_LANGUAGE kEnglish = 0, kGreek = 14, kRussian = 77;

// The clean page of the language in a font its dictionary was built from, as a PNG file.
struct ScriptPage {
    std::string picture, truth;
};
ScriptPage scriptPage(const TempFolder& folder, const std::string& language)
{
    std::vector<ocrpages::Spec> specs = ocrpages::script_page_set();
    for (const ocrpages::Spec& spec : ocrpages::page_set())
        if (spec.look == ocrpages::Look::Clean && spec.columns == 1)
            specs.push_back(spec);
    for (const ocrpages::Spec& spec : specs)
        if (spec.language == language && !spec.held_out) {
            const ocrpages::Page page = ocrpages::render(spec);
            return {ocrpages::write_picture(spec, page, folder.path().string()), page.truth};
        }
    ADD_FAILURE() << "no page of " << language;
    return {};
}

std::string recognized(const CQUNE& engine, const std::string& picture, std::vector<QUNE_LANGUAGE> languages)
{
    CPageRecognition recognition = CPageRecognition::Create(engine);
    recognition.SetContext(COcrContext::Create(languages.data(), uint32_t(languages.size()), TEXT_TYPE_NORMAL,
                                               TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT));
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(picture.c_str(), 1, 0);
    recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
    return page.GetText();
}

class ScriptReading : public ::testing::Test {
protected:
    void SetUp() override { CQUNESetup::SetResourceFolder(QUNE_RESOURCES); }
    void TearDown() override { CQUNESetup::SetResourceFolder(""); }
    TempFolder folder;
};

} // namespace

TEST_F(ScriptReading, GreekAndRussianReadWithTheirOwnAlphabet)
{
    struct Case {
        const char* language;
        QUNE_LANGUAGE code;
        double maxCer;
    };
    const CQUNE engine = CQUNE::Create();
    for (const Case& c : {Case{"ell", kGreek, 0.01}, Case{"rus", kRussian, 0.01}}) {
        SCOPED_TRACE(c.language);
        const ScriptPage page = scriptPage(folder, c.language);
        const std::string text = recognized(engine, page.picture, {c.code});
        const double cer = characterErrorRate(page.truth, text);
        std::printf("%s: CER %.4f\n", c.language, cer);
        EXPECT_LE(cer, c.maxCer) << text;
        // Twice on one engine: the dictionary loaded once stays the one read.
        EXPECT_EQ(recognized(engine, page.picture, {c.code}), text);
    }
}

TEST_F(ScriptReading, EnglishReadsAsBeforeBesideOtherAlphabets)
{
    const CQUNE engine = CQUNE::Create();
    const ScriptPage english = scriptPage(folder, "eng");
    const std::string& picture = english.picture;
    const std::string before = recognized(engine, picture, {kEnglish});
    const double cer = characterErrorRate(english.truth, before);
    std::printf("eng: CER %.4f\n", cer);
    EXPECT_LE(cer, 0.01) << before;
    const ScriptPage russian = scriptPage(folder, "rus");
    recognized(engine, russian.picture, {kRussian});
    EXPECT_EQ(recognized(engine, picture, {kEnglish}), before) << "the Russian reading leaves English as it was";
    EXPECT_EQ(recognized(CQUNE::Create(), picture, {kEnglish, 1, 2}), before);
}

TEST_F(ScriptReading, LanguagesOfTwoAlphabetsAreRefused)
{
    const CQUNE engine = CQUNE::Create();
    const std::string picture = scriptPage(folder, "eng").picture;
    for (const std::vector<QUNE_LANGUAGE>& languages :
         {std::vector<QUNE_LANGUAGE>{kEnglish, kRussian}, {kRussian, kEnglish}, {kGreek, kRussian}}) {
        SCOPED_TRACE(std::to_string(languages[0]) + "+" + std::to_string(languages[1]));
        try {
            recognized(engine, picture, languages);
            ADD_FAILURE() << "languages of two alphabets were read";
        } catch (const CQUNEException& e) {
            EXPECT_EQ(e.GetErrorCode(), QUNE_ERR_INVALID_ARGUMENT);
            EXPECT_STREQ(e.what(), ("RecognizePage: the languages " + std::to_string(languages[0]) + " and " +
                                    std::to_string(languages[1]) +
                                    " are written in different alphabets; one context reads one alphabet")
                                       .c_str());
        }
    }
}

// A host's folder that lacks a dictionary is completed from the kit's own folders, as every
// resource is.
TEST_F(ScriptReading, AFolderWithoutTheGreekDictionaryReadsGreekFromTheKitsOwn)
{
    TempFolder resources;
    fs::copy(QUNE_RESOURCES, resources.path(), fs::copy_options::recursive);
    fs::remove(resources / "greek.ocr");
    CQUNESetup::SetResourceFolder(resources.path().c_str());
    const CQUNE engine = CQUNE::Create();
    const ScriptPage greek = scriptPage(folder, "ell");
    EXPECT_LE(characterErrorRate(greek.truth, recognized(engine, greek.picture, {kGreek})), 0.01);
    const ScriptPage english = scriptPage(folder, "eng");
    const std::string text = recognized(engine, english.picture, {kEnglish});
    EXPECT_LE(characterErrorRate(english.truth, text), 0.01) << text;
}
