#include "engine.h"
#include "image/page_enlargement.h"

#include <opencv2/imgproc.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qune {

const char* frameworkVersion() { return "15.0.0"; }

} // namespace qune

namespace Qune {

using namespace detail;

long qune_atomic_increment(volatile long* value) { return __atomic_add_fetch(value, 1, __ATOMIC_ACQ_REL); }
long qune_atomic_decrement(volatile long* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_ACQ_REL); }

int qune_sntprintf(char* buffer, size_t count, const char* format, ...)
{
    if (!buffer || count == 0)
        return -1;
    if (!format) {
        buffer[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, count, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return size_t(n) < count ? n : -1;
}

// ---- Handles ---------------------------------------------------------------------------------

CHandle::CHandle(const CHandle& other) noexcept : object_(other.object_)
{
    if (object_)
        qune_atomic_increment(&object_->references);
}

CHandle::CHandle(CHandle&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }

CHandle& CHandle::operator=(const CHandle& other) noexcept
{
    if (other.object_)
        qune_atomic_increment(&other.object_->references);
    Release();
    object_ = other.object_;
    return *this;
}

CHandle& CHandle::operator=(CHandle&& other) noexcept
{
    if (this != &other) {
        Release();
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

CHandle::~CHandle() { Release(); }

void CHandle::Release() noexcept
{
    Object* object = object_;
    object_ = nullptr;
    if (object && qune_atomic_decrement(&object->references) == 0)
        delete object;
}

// ---- Set-up and engine -----------------------------------------------------------------------

void CQUNESetup::SetResourceFolder(const char* folder) { setResourceFolder(folder ? folder : ""); }
void CQUNESetup::SetModuleFolder(const char* folder) { setModuleFolder(folder ? folder : ""); }
void CQUNESetup::Unload() { releaseFrameworkHold(); }
bool CQUNESetup::IsLoaded() { return modulesLoaded(); }

CQUNE CQUNE::Create()
{
    try {
        return Access::make<CQUNE, Engine>();
    } catch (const std::bad_alloc&) {
        fail(QUNE_ERR_MEMORY, "Out of memory while creating the engine");
    }
}

namespace {

// The dictionary is read through the engine's file callbacks from a plain file.
void* openFile(const char* name) { return std::fopen(name, "rb"); }
int closeFile(void* handle) { return handle ? std::fclose(static_cast<std::FILE*>(handle)) : -1; }
int readFile(void* handle, void* buffer, int count)
{
    if (!handle || count < 0)
        return -1;
    return int(std::fread(buffer, 1, size_t(count), static_cast<std::FILE*>(handle)));
}

// The framework's codes of the recognition languages the kit reads with a dictionary and a
// lexicon of their own, and the kit's languages they name.
enum QuneLanguageCode : QUNE_LANGUAGE {
    kQuneEnglish = 0, kQuneGerman = 1, kQuneFrench = 2, kQuneItalian = 4, kQuneDutch = 9, kQuneGreek = 14,
    kQunePortuguese = 18, kQuneSpanish = 45, kQuneRussian = 77, kQuneSwedish = 123
};
constexpr std::pair<QUNE_LANGUAGE, common::LanguageE> kKitLanguages[] = {
    {kQuneEnglish, common::ENGLISH}, {kQuneGerman, common::GERMAN},         {kQuneFrench, common::FRENCH},
    {kQuneItalian, common::ITALIAN}, {kQuneDutch, common::DUTCH},           {kQunePortuguese, common::PORTUGUESE},
    {kQuneSpanish, common::SPANISH}, {kQuneSwedish, common::SWEDISH},       {kQuneGreek, common::GREEK},
    {kQuneRussian, common::RUSSIAN},
};
static_assert(std::size(kKitLanguages) == road::kKitLanguages.size());
// The lexicons are in the resources' lexicons folder.
const std::string kLexiconFolder = "lexicons/";
const std::string kModelFolder = "rnn/";

} // namespace

std::optional<common::LanguageE> detail::kitLanguageOf(QUNE_LANGUAGE code)
{
    for (const auto& [framework, language] : kKitLanguages)
        if (framework == code)
            return language;
    return std::nullopt;
}

std::vector<common::LanguageE> detail::kitLanguages(const std::vector<QUNE_LANGUAGE>& languages)
{
    std::vector<common::LanguageE> kit;
    for (QUNE_LANGUAGE code : languages)
        if (const std::optional<common::LanguageE> language = kitLanguageOf(code))
            kit.push_back(*language);
    if (kit.empty())
        kit.push_back(common::ENGLISH);
    return kit;
}

Engine::~Engine()
{
    if (!modules)
        return;
    try {
        const OcrFunctions& f = modules->ocr();
        for (auto& [language, lexicon] : lexicons_)
            if (lexicon)
                f.destroy_lex(zelklex_, lexicon);
        if (zelklex_)
            f.free_zelklex(zelklex_);
        for (auto& [model, rnn] : rereaders_)
            if (rnn && f.close_rnn_engine)
                f.close_rnn_engine(rnn);
    } catch (...) {
    }
}

namespace {

// The first of the road's models the resources hold, empty when none.
std::string modelOf(const road::EngineSettings& settings)
{
    for (const char* name : settings.models)
        if (std::string model = findResource(kModelFolder + name); !model.empty())
            return model;
    return {};
}

bool withoutRereading(const std::string& why)
{
    static std::once_flag told;
    std::call_once(told, [&] { std::fprintf(stderr, "Qune15: %s: pages are read without re-reading\n", why.c_str()); });
    return false;
}

} // namespace

bool Engine::hasRereader(const road::EngineSettings& settings)
{
    const OcrFunctions& f = modules->ocr();
    if (!f.create_rnn_engine || !f.close_rnn_engine || !f.attach_rnn_engine || !f.set_rereading ||
        !f.set_best_accuracy)
        return withoutRereading("the OCR module has no recurrent line recognizer");
    if (modelOf(settings).empty())
        return withoutRereading(std::string("no recurrent-network model ") + kModelFolder + settings.models.back() +
                                " in " + resourceFoldersText());
    return true;
}

std::vector<std::pair<int, std::string>> Engine::lexiconsOf(const road::EngineSettings& settings,
                                                            const std::vector<common::LanguageE>& languages) const
{
    const OcrFunctions& f = modules->ocr();
    std::vector<std::pair<int, std::string>> lexicons;
    if (!settings.rereader_searches_lexicons || !f.rnn_set_lexicon_file || !f.rnn_set_languages || !f.rnn_set_character_set)
        return lexicons;
    for (size_t i = 0; i < languages.size(); ++i)
        if (settings.lexicons[i])
            if (const std::string path = findResource(kLexiconFolder + settings.lexicons[i]); !path.empty())
                lexicons.emplace_back(int(settings.languages[i]), path);
    return lexicons;
}

bool Engine::searchLexicons(roviv_engine* rnn, const std::vector<std::pair<int, std::string>>& lexicons,
                            const road::EngineSettings& settings) const
{
    const OcrFunctions& f = modules->ocr();
    bool set = true;
    std::vector<int> numbers;
    for (const auto& [number, path] : lexicons) {
        set = set && f.rnn_set_lexicon_file(rnn, number, path.c_str()) == 0;
        numbers.push_back(number);
    }
    // Every character the model reads stays allowed: the languages' sets would forbid the digits
    // and punctuation of their lines.
    if (!lexicons.empty())
        set = set && f.rnn_set_languages(rnn, numbers.data(), int(numbers.size())) == 0 &&
              f.rnn_set_character_set(rnn, L"") == 0;
    if (f.rnn_set_page_alphabets)
        set = set && f.rnn_set_page_alphabets(rnn, settings.page_alphabets.data(), int(settings.page_alphabets.size())) == 0;
    // A camera's small soft letters: the search takes a known word over a misread one readily.
    if (!lexicons.empty() && f.rnn_set_camera_lines)
        set = set && f.rnn_set_camera_lines(rnn, settings.camera_lines) == 0;
    return set;
}

roviv_engine* Engine::receiptReader(const road::EngineSettings& settings, const std::vector<common::LanguageE>& languages)
{
    if (!settings.receipt_model || findResource(kModelFolder + settings.receipt_model).empty())
        return nullptr;
    road::EngineSettings receipt = settings;
    receipt.models = {settings.receipt_model, settings.receipt_model};
    return rereader(receipt, languages, "receipt print is read with the general model");
}

roviv_engine* Engine::rereader(const road::EngineSettings& settings, const std::vector<common::LanguageE>& languages,
                               const char* without)
{
    const OcrFunctions& f = modules->ocr();
    const std::string model = modelOf(settings);
    if (model.empty())
        return nullptr;
    // The lexicons the decoder searches through, and the key of its reader: one a model, set of
    // alphabets, lexicons and camera lines.
    const std::vector<std::pair<int, std::string>> lexicons = lexiconsOf(settings, languages);
    std::string key = model;
    for (int a : settings.page_alphabets)
        key.append("#").append(std::to_string(a));
    for (const auto& [number, path] : lexicons)
        key.append("|").append(std::to_string(number));
    if (!lexicons.empty() && settings.camera_lines)
        key += settings.camera_lines == 2 ? "|faint" : "|camera"; // its lexicon search is a camera's
    // Made under the lock: one clone of a shared engine at a time.
    std::lock_guard lock(mutex_);
    if (auto found = rereaders_.find(key); found != rereaders_.end())
        return found->second;
    roviv_engine* rnn = nullptr;
    const std::string folder = model.substr(0, model.find_last_of('/'));
    const char* paths[] = {folder.c_str()};
    if (f.create_rnn_engine(&rnn, model.c_str(), paths, paths + 1, nullptr) != 0) {
        const std::string why = rnn && f.rnn_last_error ? f.rnn_last_error(rnn) : "";
        if (rnn)
            f.close_rnn_engine(rnn);
        rereaders_[key] = nullptr;
        const std::string told = "the recurrent-network model " + model + " cannot be loaded (" + why + ")";
        if (without)
            std::fprintf(stderr, "Qune15: %s: %s\n", told.c_str(), without); // once: the key now holds null
        else
            withoutRereading(told);
        return nullptr;
    }
    // The alphabets first, as the reader is made, and again once its lexicons are known (the
    // command-line reader's order: the lexicons are read for the letters the reader may write).
    const bool set = (!f.rnn_set_page_alphabets ||
                      f.rnn_set_page_alphabets(rnn, settings.page_alphabets.data(), int(settings.page_alphabets.size())) == 0) &&
                     searchLexicons(rnn, lexicons, settings);
    if (!set) {
        f.close_rnn_engine(rnn);
        rnn = nullptr;
    }
    return rereaders_[key] = rnn;
}

roviv_engine* Engine::searchingClone(const road::EngineSettings& plain, const road::EngineSettings& search,
                                     const std::vector<common::LanguageE>& languages)
{
    const OcrFunctions& f = modules->ocr();
    roviv_engine* base = rereader(plain, languages);
    roviv_engine* clone = nullptr;
    if (!base || !f.rnn_clone_engine)
        return nullptr;
    {
        std::lock_guard lock(mutex_); // one clone of a shared engine at a time
        if (f.rnn_clone_engine(base, &clone) != 0 || !clone)
            return nullptr;
    }
    if (!searchLexicons(clone, lexiconsOf(search, languages), search)) {
        f.close_rnn_engine(clone);
        return nullptr;
    }
    return clone;
}

struct detail::LoadedDictionary {
    const OcrFunctions* ocr = nullptr;
    std::string file; // path and identity of the file it was read from
    stt_ocrenv* dictionary = nullptr;
    ~LoadedDictionary()
    {
        if (dictionary)
            ocr->destroy_ocr(dictionary);
    }
};

namespace {

// The dictionary file as it is now: a file replaced since (another inode, size or modification
// time) is another dictionary.
std::string fileKey(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return path + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) +
           ':' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

std::mutex loadingMutex; // one load at a time, so that engines set up together load it once

std::shared_ptr<LoadedDictionary> sharedDictionary(Modules& modules, const std::string& path)
{
    const std::string key = fileKey(path);
    std::lock_guard lock(loadingMutex);
    if (auto recent = modules.recentDictionary(path); recent && !key.empty() && recent->file == key)
        return recent;
    auto loaded = std::make_shared<LoadedDictionary>();
    loaded->ocr = &modules.ocr();
    loaded->file = key;
    loaded->dictionary = loaded->ocr->load_ocr(path.c_str(), openFile, closeFile, readFile, nullptr, nullptr);
    if (!loaded->dictionary)
        return nullptr;
    if (!key.empty())
        modules.keepDictionary(path, loaded);
    return loaded;
}

} // namespace

stt_ocrenv* Engine::dictionary(const road::EngineSettings& settings)
{
    const std::string file = settings.dictionary;
    std::lock_guard lock(mutex_);
    if (auto found = dictionaries_.find(file); found != dictionaries_.end())
        return found->second->dictionary;
    if (auto error = dictionaryErrors_.find(file); error != dictionaryErrors_.end())
        fail(QUNE_ERR_RESOURCES, error->second);
    const std::string path = findResource(file);
    if (path.empty()) {
        const std::string& error = dictionaryErrors_[file] =
            "The recognition resources are missing: " + file + " is in none of " + resourceFoldersText();
        fail(QUNE_ERR_RESOURCES, error);
    }
    auto loaded = sharedDictionary(*modules, path);
    if (!loaded) {
        const std::string& error = dictionaryErrors_[file] =
            "The recognition resources in " + path + " cannot be loaded (missing or damaged)";
        fail(QUNE_ERR_RESOURCES, error);
    }
    return dictionaries_.emplace(file, std::move(loaded)).first->second->dictionary;
}

void* Engine::lexicon(common::LanguageE language, stt_zelklex** owner)
{
    const OcrFunctions& f = modules->ocr();
    std::lock_guard lock(mutex_);
    *owner = nullptr;
    const road::KitLanguage* kit = road::kit_language(language);
    if (!kit)
        return nullptr;
    auto found = lexicons_.find(language);
    if (found == lexicons_.end()) {
        void* lexicon = nullptr;
        const std::string path = findResource(kLexiconFolder + kit->lexicon);
        if (!path.empty()) {
            if (!zelklex_)
                zelklex_ = f.load_zelklex();
            if (zelklex_)
                lexicon = f.load_lex(zelklex_, path.c_str());
        }
        found = lexicons_.emplace(language, lexicon).first; // a missing lexicon is asked for once
    }
    *owner = zelklex_;
    return found->second;
}

// ---- Contexts --------------------------------------------------------------------------------

void CBaseContext::SetWorkDepth(uint8_t depth)
{
    auto& c = Access::get<OcrContext>(*this, "SetWorkDepth");
    std::lock_guard lock(c.mutex);
    c.workDepth = depth;
}

CLanguageSet CLanguageSet::Create(const QUNE_LANGUAGE* languages, uint32_t count)
{
    if (!languages || count == 0 || count > 64)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CLanguageSet::Create: one to 64 languages are needed");
    CLanguageSet set = Access::make<CLanguageSet, LanguageSet>();
    Access::get<LanguageSet>(set, "").languages.assign(languages, languages + count);
    return set;
}

uint32_t CLanguageSet::GetCount() const { return uint32_t(Access::get<LanguageSet>(*this, "GetCount").languages.size()); }

QUNE_LANGUAGE CLanguageSet::GetLanguage(uint32_t index) const
{
    const auto& l = Access::get<LanguageSet>(*this, "GetLanguage").languages;
    if (index >= l.size())
        fail(QUNE_ERR_INVALID_ARGUMENT, "CLanguageSet::GetLanguage: no such language");
    return l[index];
}

COcrContextAdvancedParameters COcrContextAdvancedParameters::Create()
{
    return Access::make<COcrContextAdvancedParameters, AdvancedParameters>();
}

void COcrContextAdvancedParameters::SetFavorTextOverLayout(int favor)
{
    Access::get<AdvancedParameters>(*this, "SetFavorTextOverLayout").favorTextOverLayout = favor != 0;
}

COcrContext COcrContext::Create(const QUNE_LANGUAGE* languages, uint32_t count, TEXT_TYPE type, TEXT_SPACING spacing,
                                uint32_t, TEXT_DIRECTION direction)
{
    if (!languages || count == 0 || count > 64)
        fail(QUNE_ERR_INVALID_ARGUMENT, "COcrContext::Create: one to 64 languages are needed");
    COcrContext context = Access::make<COcrContext, OcrContext>();
    auto& c = Access::get<OcrContext>(context, "");
    c.languages.assign(languages, languages + count);
    c.textType = type, c.spacing = spacing, c.direction = direction;
    return context;
}

void COcrContext::SetLanguageSet(const CLanguageSet& set)
{
    auto& c = Access::get<OcrContext>(*this, "SetLanguageSet");
    const auto& languages = Access::get<LanguageSet>(set, "SetLanguageSet").languages;
    std::lock_guard lock(c.mutex);
    c.languages = languages;
}

void COcrContext::SetAdvancedParameters(const COcrContextAdvancedParameters& parameters)
{
    auto& c = Access::get<OcrContext>(*this, "SetAdvancedParameters");
    const bool favor = Access::get<AdvancedParameters>(parameters, "SetAdvancedParameters").favorTextOverLayout;
    std::lock_guard lock(c.mutex);
    c.favorTextOverLayout = favor;
}

CBinarizeOptions CBinarizeOptions::Create(int method, int threshold, int smoothing, uint8_t brightness)
{
    if (threshold < 0 || threshold > 255)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CBinarizeOptions::Create: the threshold lies outside 0..255");
    CBinarizeOptions options = Access::make<CBinarizeOptions, BinarizeOptions>();
    auto& o = Access::get<BinarizeOptions>(options, "");
    o.method = method, o.threshold = threshold, o.smoothing = smoothing, o.brightness = brightness;
    return options;
}

uint32_t CLayoutAnalysisResult::GetPageOrientationAngle() const
{
    return Access::get<LayoutResult>(*this, "GetPageOrientationAngle").angle;
}

// ---- Pages -----------------------------------------------------------------------------------

Page& detail::pageOf(const CPage& page, const char* what)
{
    Page& p = Access::get<Page>(page, what);
    if (p.pixels.empty())
        fail(QUNE_ERR_INVALID_ARGUMENT, std::string(what) + ": the page holds no picture");
    return p;
}

uint32_t CImage::GetPageCount(const CQUNE& engine, const char* path)
{
    Access::get<Engine>(engine, "CImage::GetPageCount");
    return path ? picturePageCount(path) : 0;
}

namespace {
struct ImageSource : Object {
    CQUNE engine;
};
struct ImageOptions : Object {
    QUNE_IMAGE_FILE_FORMAT format = QUNE_IMAGE_FILE_FORMAT_PNG;
};
} // namespace

CImageSource CImageSource::Create(const CQUNE& engine)
{
    Access::get<Engine>(engine, "CImageSource::Create");
    CImageSource source = Access::make<CImageSource, ImageSource>();
    Access::get<ImageSource>(source, "").engine = engine;
    return source;
}

QUNE_SOURCE_TYPE CImageSource::GetSourceType(const char* path) const
{
    Access::get<ImageSource>(*this, "GetSourceType");
    if (!path)
        fail(QUNE_ERR_INVALID_ARGUMENT, "GetSourceType: no path");
    // What the picture is, not the resolution it declares: screenshots, exports and many
    // scanners mark flat pages 72 or 96 dpi, and correcting the perspective of a flat page finds
    // corners on whatever box it holds. A camera's picture, or a page with something other than
    // paper around it, is a photograph.
    // A picture of one bit a pixel is a scanner's or a fax's: no camera takes one.
    if (takenByCamera(path))
        return QUNE_SOURCE_PHOTO;
    const PagePicture picture = readPicturePage(path, 0, false, false);
    return picture.bilevel || paperAllAround(picture.pixels) ? QUNE_SOURCE_FLAT_PAGE : QUNE_SOURCE_PHOTO;
}

CImageOptionsPng CImageOptionsPng::Create(QUNE_IMAGE_FILE_FORMAT format)
{
    if (format != QUNE_IMAGE_FILE_FORMAT_PNG)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CImageOptionsPng::Create: not the PNG format");
    return Access::make<CImageOptionsPng, ImageOptions>();
}

CPage CPage::Create(const CQUNE& engine)
{
    Access::get<Engine>(engine, "CPage::Create");
    CPage page = Access::make<CPage, Page>();
    Access::get<Page>(page, "").engine = engine;
    return page;
}

void CPage::LoadSourceImage(const char* path, int mode, uint32_t index)
{
    Page& p = Access::get<Page>(*this, "LoadSourceImage");
    if (!path)
        fail(QUNE_ERR_INVALID_ARGUMENT, "LoadSourceImage: no path");
    PagePicture picture = readPicturePage(path, index, mode != 0);
    p.pixels = std::move(picture.pixels);
    p.dpi = picture.dpi;
    p.dpiAcross = picture.dpiAcross, p.dpiDown = picture.dpiDown;
    p.stretched = false;
    p.interpolated = 1;
    p.bilevel = picture.bilevel;
    p.photographed = false;
    p.readGrey.release();
    p.layout.reset();
}

void CPage::SaveSourceImage(const char* path, FileFormat format, const CImageOptions& options) const
{
    const Page& p = pageOf(*this, "SaveSourceImage");
    if (!path)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SaveSourceImage: no path");
    // Options 0 (an empty handle) take the defaults of the format.
    if (!options.IsNull())
        Access::get<ImageOptions>(options, "SaveSourceImage");
    if (format != QUNE_IMAGE_FILE_FORMAT_PNG)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SaveSourceImage: only PNG is written");
    writePng(p.pixels, path);
}

uint32_t CPage::GetWidth() const { return uint32_t(Access::get<Page>(*this, "GetWidth").pixels.cols); }
uint32_t CPage::GetHeight() const { return uint32_t(Access::get<Page>(*this, "GetHeight").pixels.rows); }
uint32_t CPage::GetResolution() const { return uint32_t(Access::get<Page>(*this, "GetResolution").dpi); }
bool CPage::IsRecognized() const { return Access::get<Page>(*this, "IsRecognized").layout.has_value(); }

std::string CPage::GetText() const
{
    const Page& p = Access::get<Page>(*this, "GetText");
    if (!p.layout)
        fail(QUNE_ERR_NOT_RECOGNIZED, "GetText: the page is not recognized");
    return pageText(*p.layout, false);
}

cv::Mat detail::turnedClockwise(const cv::Mat& pixels, uint32_t angle)
{
    cv::Mat out;
    switch (angle) {
    case 90: cv::rotate(pixels, out, cv::ROTATE_90_CLOCKWISE); break;
    case 180: cv::rotate(pixels, out, cv::ROTATE_180); break;
    case 270: cv::rotate(pixels, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: out = pixels;
    }
    return out;
}

void CPage::Rotate(uint32_t angle)
{
    Page& p = pageOf(*this, "Rotate");
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        fail(QUNE_ERR_INVALID_ARGUMENT, "Rotate: the angle is not 0, 90, 180 or 270");
    if (angle == 0)
        return;
    p.pixels = turnedClockwise(p.pixels, angle);
    if (!p.readGrey.empty())
        p.readGrey = turnedClockwise(p.readGrey, angle);
    if (angle != 180)
        std::swap(p.dpiAcross, p.dpiDown);
    p.layout.reset(); // the text belongs to the picture as it was
}

// ---- Deskew and perspective ------------------------------------------------------------------

namespace {

struct Deskewer : Object {
    CQUNE engine;
};

} // namespace

CDeskew CDeskew::Create(const CQUNE& engine)
{
    Access::get<Engine>(engine, "CDeskew::Create");
    CDeskew deskew = Access::make<CDeskew, Deskewer>();
    Access::get<Deskewer>(deskew, "").engine = engine;
    return deskew;
}

int CDeskew::Deskew(CPage& page)
{
    Access::get<Deskewer>(*this, "Deskew");
    Page& p = pageOf(page, "Deskew");
    // A photograph of a page on a desk is straightened by its perspective, from the page's
    // corners as they lie: turned first, its corners would move and its page be warped twice.
    if (!paperAllAround(p.pixels))
        return 0;
    // As the page road levels a page: the engine reads the page levelled so, as the command-line
    // reader reads it.
    return levelLargeSkew(p);
}

namespace {
struct Perspective : Object {
    CQUNE engine;
    CPage page;
};
constexpr int kCornerSearchAllSteps = 6; // binary, edge, then line steps
constexpr int kCornersFound = 1;
} // namespace

CPerspective CPerspective::Create(const CQUNE& engine, const CPage& page)
{
    Access::get<Engine>(engine, "CPerspective::Create");
    pageOf(page, "CPerspective::Create");
    CPerspective perspective = Access::make<CPerspective, Perspective>();
    auto& o = Access::get<Perspective>(perspective, "");
    o.engine = engine, o.page = page;
    return perspective;
}

void CPerspective::GetCorners(QUNE_PERSPECTIVE_CORNERS& corners)
{
    auto& o = Access::get<Perspective>(*this, "GetCorners");
    Page& p = pageOf(o.page, "GetCorners");
    const ImpFunctions& f = p.core().modules->imp();
    const int w = p.pixels.cols, h = p.pixels.rows;
    corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cv::Mat grey = toGrey(p.pixels);
    if (!grey.isContinuous())
        grey = grey.clone();
    ImpFunctions::Image image{w, h, 0, 0, 1, 0, grey.data};
    ImpFunctions::Corners found{};
    void* search = f.create_search(kCornerSearchAllSteps);
    const int code = search ? f.search(search, &image, &found) : 0;
    if (search)
        f.destroy_search(search);
    if (code == kCornersFound)
        corners = {{found.x[0], found.y[0]}, {found.x[1], found.y[1]}, {found.x[2], found.y[2]}, {found.x[3], found.y[3]}};
}

namespace {

struct Straightened {
    cv::Mat pixels;
    int interpolated = 1;
};

// The photograph `in` (grey or colour) straightened from its corners to a page of ow x oh; a
// small page (a sheet a phone sees whole) from the photograph enlarged, at the enlarged size, as
// the command-line reader straightens it: a warp at the page's own size blurs its strokes and the
// engine reads its columns as one.
Straightened straightened(const ImpFunctions& f, cv::Mat in, ImpFunctions::Corners corners, int ow, int oh)
{
    const int w = in.cols, h = in.rows;
    int sw = w, sh = h, interpolated = 1;
    if (std::max(ow, oh) < common::kSmallStraightenedSide) {
        const common::PageBox box{*std::min_element(corners.x, corners.x + 4), *std::max_element(corners.x, corners.x + 4) + 2,
                                  *std::min_element(corners.y, corners.y + 4), *std::max_element(corners.y, corners.y + 4) + 2};
        std::vector<cv::Mat> channels, large;
        cv::split(in, channels);
        for (const cv::Mat& c : channels) {
            std::vector<uint8_t> pixels;
            if (!common::enlarge_photo_box(c.ptr<uint8_t>(), w, h, size_t(w), box, pixels))
                break;
            constexpr int k = common::kSmallPhotoEnlargement;
            large.push_back(cv::Mat(h * k, w * k, CV_8UC1, pixels.data()).clone());
        }
        ImpFunctions::Corners enlarged = corners;
        for (int i = 0; i < 4; ++i)
            enlarged.x[i] *= common::kSmallPhotoEnlargement, enlarged.y[i] *= common::kSmallPhotoEnlargement;
        int ew = 0, eh = 0;
        if (large.size() == channels.size() && f.output_size(&enlarged, &ew, &eh) == 0 && ew > 0 && eh > 0 &&
            int64_t(ew) * eh <= kMaxPagePixels) {
            cv::merge(large, in);
            corners = enlarged, ow = ew, oh = eh;
            sw = in.cols, sh = in.rows;
            interpolated = common::kSmallPhotoEnlargement;
        }
    }
    cv::Mat out(oh, ow, in.type(), cv::Scalar::all(255));
    ImpFunctions::Image source{sw, sh, 0, 0, in.channels(), 0, in.data};
    ImpFunctions::Image target{ow, oh, 0, 0, in.channels(), 0, out.data};
    if (f.correct(&corners, &source, &target) != 0)
        fail(QUNE_ERR_IMAGE, "Correct: the page cannot be straightened");
    return {out, interpolated};
}

} // namespace

void CPerspective::Correct(const QUNE_PERSPECTIVE_CORNERS& c)
{
    auto& o = Access::get<Perspective>(*this, "Correct");
    Page& p = pageOf(o.page, "Correct");
    const int w = p.pixels.cols, h = p.pixels.rows;
    const QUNE_POINT points[4] = {c.topLeft, c.topRight, c.bottomRight, c.bottomLeft};
    const QUNE_POINT own[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    bool whole = true;
    for (int i = 0; i < 4; ++i) {
        if (points[i].x < -w || points[i].x > 2 * w || points[i].y < -h || points[i].y > 2 * h)
            fail(QUNE_ERR_INVALID_ARGUMENT, "Correct: a corner lies far outside the picture");
        whole = whole && std::abs(points[i].x - own[i].x) <= 2 && std::abs(points[i].y - own[i].y) <= 2;
    }
    if (whole)
        return; // the page fills the picture: nothing to straighten
    const ImpFunctions& f = p.core().modules->imp();
    ImpFunctions::Corners corners{};
    for (int i = 0; i < 4; ++i)
        corners.x[i] = points[i].x, corners.y[i] = points[i].y;
    int ow = 0, oh = 0;
    if (f.output_size(&corners, &ow, &oh) != 0 || ow < 1 || oh < 1 || int64_t(ow) * oh > kMaxPagePixels)
        fail(QUNE_ERR_IMAGE, "Correct: the corners do not make a page");
    const Straightened colour = straightened(f, p.pixels.isContinuous() ? p.pixels : p.pixels.clone(), corners, ow, oh);
    // The engine reads the grey of a colour photograph straightened, as the command-line reader
    // straightens it: the page road's grey of the photograph, not the grey of the straightened
    // colours (the two differ by a rounding here and there, and read a word otherwise now and then).
    cv::Mat grey;
    p.readGrey.release(); // the photograph's own grey
    if (p.pixels.channels() == 3) {
        const road::Picture photo = roadGreyOf(p);
        grey = straightened(f, cv::Mat(photo.height, photo.width, CV_8UC1, const_cast<uint8_t*>(photo.pixels.data())),
                            corners, ow, oh).pixels;
    }
    const cv::Mat out = colour.pixels;
    const int interpolated = colour.interpolated;
    p.pixels = out;
    p.readGrey = grey;
    p.dpiAcross = p.dpiDown = 0; // a page straightened from a photograph has square pixels
    p.interpolated = interpolated;
    p.photographed = true;
    p.bilevel = false;
    p.layout.reset();
}

// ---- Export and page sets --------------------------------------------------------------------

namespace {
struct Exporter : Object {
    QUNE_EXPORT_TYPE type = QUNE_EXPORT_TYPE_PAGE;
};
struct PageSet : Object {
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> pages;
};
} // namespace

CExport CExport::Create(QUNE_EXPORT_TYPE type)
{
    if (type != QUNE_EXPORT_TYPE_PAGE)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CExport::Create: unknown export type " + std::to_string(int(type)));
    return Access::make<CExport, Exporter>();
}

void CExport::Export(const CPage& page, const char* path)
{
    Access::get<Exporter>(*this, "Export");
    const Page& p = pageOf(page, "Export");
    if (!path)
        fail(QUNE_ERR_INVALID_ARGUMENT, "Export: no path");
    if (!p.layout)
        fail(QUNE_ERR_NOT_RECOGNIZED, "Export: the page is not recognized");
    PageLayout layout = *p.layout;
    layout.width = p.pixels.cols, layout.height = p.pixels.rows, layout.dpi = p.dpi;
    const std::string text = writePageFile(layout);
    std::FILE* f = std::fopen(path, "wb");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0)
        fail(QUNE_ERR_FILE, std::string("Export: the page file cannot be written to ") + path);
    if (!ok)
        fail(QUNE_ERR_FILE, std::string("Export: the page file cannot be written to ") + path);
}

CPersistentPageSet CPersistentPageSet::Create() { return Access::make<CPersistentPageSet, PageSet>(); }

void CPersistentPageSet::Add(const char* exportFile, const char* pictureFile)
{
    auto& s = Access::get<PageSet>(*this, "CPersistentPageSet::Add");
    if (!exportFile || !pictureFile || !*exportFile || !*pictureFile)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CPersistentPageSet::Add: a page needs both files");
    std::lock_guard lock(s.mutex);
    s.pages.emplace_back(exportFile, pictureFile);
}

uint32_t CPersistentPageSet::GetPageCount() const
{
    auto& s = Access::get<PageSet>(*this, "GetPageCount");
    std::lock_guard lock(s.mutex);
    return uint32_t(s.pages.size());
}

void CPersistentPageSet::GetPage(uint32_t index, char* exportFile, char* pictureFile, size_t capacity) const
{
    auto& s = Access::get<PageSet>(*this, "GetPage");
    std::lock_guard lock(s.mutex);
    if (index >= s.pages.size())
        fail(QUNE_ERR_INVALID_ARGUMENT, "GetPage: no such page");
    const auto& [e, p] = s.pages[index];
    if (!exportFile || !pictureFile || e.size() >= capacity || p.size() >= capacity)
        fail(QUNE_ERR_INVALID_ARGUMENT, "GetPage: the buffers are too small for the page's paths");
    std::memcpy(exportFile, e.c_str(), e.size() + 1);
    std::memcpy(pictureFile, p.c_str(), p.size() + 1);
}

// ---- Stopwatch -------------------------------------------------------------------------------

namespace {
// Laps of several threads at once count once: the watch runs while any lap is open.
struct Stopwatch : Object {
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex;
    int open = 0;
    Clock::time_point since;
    Clock::duration elapsed{};
};
} // namespace

CStopwatch CStopwatch::Create() { return Access::make<CStopwatch, Stopwatch>(); }

void CStopwatch::Start(int)
{
    auto& s = Access::get<Stopwatch>(*this, "CStopwatch::Start");
    std::lock_guard lock(s.mutex);
    if (s.open++ == 0)
        s.since = Stopwatch::Clock::now();
}

void CStopwatch::Stop()
{
    auto& s = Access::get<Stopwatch>(*this, "CStopwatch::Stop");
    std::lock_guard lock(s.mutex);
    if (s.open == 0)
        return;
    if (--s.open == 0)
        s.elapsed += Stopwatch::Clock::now() - s.since;
}

void CStopwatch::GetElapsedTime(uint32_t& total, uint32_t& minutes, uint32_t& seconds, uint32_t& milliseconds) const
{
    auto& s = Access::get<Stopwatch>(*this, "GetElapsedTime");
    std::lock_guard lock(s.mutex);
    auto elapsed = s.elapsed;
    if (s.open)
        elapsed += Stopwatch::Clock::now() - s.since;
    const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    total = uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
    minutes = uint32_t(ms / 60000), seconds = uint32_t(ms / 1000 % 60), milliseconds = uint32_t(ms % 1000);
}

} // namespace Qune
