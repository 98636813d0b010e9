// The kit's modules as the framework reaches them: each is opened by absolute path from the
// module folder and its functions are bound by name. A module that is missing, or lacks a
// function, is told when an operation needs it; the others still serve.
//
// The set stays loaded while anything holds it: every engine does, and every object made on an
// engine holds the engine. CQUNESetup::Unload lets the framework's own hold go, so the modules
// are closed when the last engine and its objects are released, never under a living handle.
#pragma once

#include <cstdint>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct stt_infos;
struct stt_ocrenv;
struct stt_zelklex;
struct roviv_engine;

namespace Qune::detail {

struct OcrFunctions {
    using status_cb = int (*)(void*, int, int, int);
    using open_cb = void* (*)(const char*);
    using close_cb = int (*)(void*);
    using read_cb = int (*)(void*, void*, int);
    using row_cb = int (*)(void*, int, unsigned char*);
    stt_infos* (*create_vek)(status_cb, void*) = nullptr;
    int (*destroy_vek)(stt_infos*) = nullptr;
    stt_ocrenv* (*load_ocr)(const char*, open_cb, close_cb, read_cb, status_cb, void*) = nullptr;
    int (*destroy_ocr)(stt_ocrenv*) = nullptr;
    int (*set_env_ocr)(stt_infos*, stt_ocrenv*) = nullptr;
    stt_zelklex* (*load_zelklex)() = nullptr;
    int (*free_zelklex)(stt_zelklex*) = nullptr;
    void* (*load_lex)(stt_zelklex*, const char*) = nullptr;
    int (*destroy_lex)(stt_zelklex*, void*) = nullptr;
    int (*set_env_lex)(stt_infos*, stt_zelklex*, void*) = nullptr;
    int (*set_resolution)(stt_infos*, uint64_t) = nullptr;
    int (*set_image_grey)(stt_infos*, row_cb, void*, uint64_t, uint64_t) = nullptr;
    int (*set_work_depth)(stt_infos*, uint64_t) = nullptr;
    int (*set_spacing)(stt_infos*, uint64_t, uint64_t) = nullptr;
    int (*zones)(stt_infos*) = nullptr;
    int (*zones_rect)(stt_infos*, uint64_t, uint64_t, uint64_t, uint64_t) = nullptr;
    int (*ocr)(stt_infos*, void**) = nullptr;
    int (*free_output)(stt_infos*, void*) = nullptr;
    int (*zone_first)(stt_infos*) = nullptr;
    int (*zone_next)(stt_infos*, int) = nullptr;
    int (*zone_type)(stt_infos*, int, int*) = nullptr;
    int (*zone_order)(stt_infos*, int, int*) = nullptr;
    int (*zone_coordinates)(stt_infos*, int, int*, int*, int*, int*) = nullptr;
    int (*zone_first_child)(stt_infos*, int) = nullptr;
    int (*zone_topleft_cell)(stt_infos*, int) = nullptr;
    int (*cell_next_in_zone)(stt_infos*, int) = nullptr;
    int (*cell_first_line)(stt_infos*, int) = nullptr;
    int (*cell_rows)(stt_infos*, int, int*, int*) = nullptr;
    int (*cell_cols)(stt_infos*, int, int*, int*) = nullptr;
    int (*cell_coordinates)(stt_infos*, int, int*, int*, int*, int*) = nullptr;
    int (*line_next_in_parent)(stt_infos*, int) = nullptr;
    int (*line_first_word)(stt_infos*, int) = nullptr;
    int (*line_coordinates)(stt_infos*, int, int*, int*, int*, int*) = nullptr;
    int (*word_next_in_line)(stt_infos*, int) = nullptr;
    int (*word_coordinates)(stt_infos*, int, int*, int*, int*, int*) = nullptr;
    int (*word_solution)(stt_infos*, int, wchar_t*, int) = nullptr;
    int (*limit_charset_langs)(stt_infos*, const int64_t*, int64_t) = nullptr;
    int (*add_env_lex)(stt_infos*, void*) = nullptr; // the lexicons of the languages after the first

    // The script-and-orientation engine; optional: null when the module lacks them.
    struct OrientationRecord {
        int32_t alphabet = 0; // the engine's classic code, 0 for none
        int32_t orientation = 0;
        double first_confidence = 0, second_confidence = 0;
    };
    // A logger of the engine's messages (context, owner, severity, code, text), which a library
    // handle takes to tell why a model does not load.
    void* (*create_logger)(int (*)(void*, int, int, int, const char*), void*) = nullptr;
    void (*destroy_logger)(void*) = nullptr;
    void* (*rnn_library)(const char*, const void*, void*) = nullptr;
    int (*free_rnn_library)(void*) = nullptr;
    void* (*load_orientation_engine)(void*, const char*) = nullptr;
    int (*attach_orientation_engine)(stt_infos*, int, void*) = nullptr;
    int (*destroy_orientation_engine)(void*) = nullptr;
    int (*recognize_orientation)(stt_infos*, OrientationRecord*, int) = nullptr;
    int (*set_image)(stt_infos*, uint8_t*, uint64_t, uint64_t, uint64_t) = nullptr;
    int (*set_image_add_grey)(stt_infos*, row_cb, void*) = nullptr;

    // The re-reading of doubtful lines by the recurrent line recognizer; optional as above.
    int (*create_rnn_engine)(roviv_engine**, const char*, const char* const*, const char* const*, void*) = nullptr;
    void (*close_rnn_engine)(roviv_engine*) = nullptr;
    const char* (*rnn_last_error)(roviv_engine*) = nullptr;
    int (*attach_rnn_engine)(stt_infos*, int, roviv_engine*) = nullptr;
    int (*attach_receipt_engine)(stt_infos*, roviv_engine*) = nullptr;
    int (*set_rereading)(stt_infos*, uint64_t) = nullptr;
    int (*set_camera_picture)(stt_infos*, uint64_t) = nullptr;
    int (*set_soft_letters)(stt_infos*, uint64_t) = nullptr;
    int (*set_page_analysis_color)(stt_infos*, uint64_t) = nullptr;
    // The recurrent decoder's search through the languages' lexicons (camera pictures).
    int (*rnn_set_lexicon_file)(roviv_engine*, int, const char*) = nullptr;
    int (*rnn_set_languages)(roviv_engine*, const int*, int) = nullptr;
    int (*rnn_set_character_set)(roviv_engine*, const wchar_t*) = nullptr;
    // The letters the recurrent reader may write: those of the page languages' alphabets.
    int (*rnn_set_page_alphabets)(roviv_engine*, const int*, int) = nullptr;
    int (*rnn_set_camera_lines)(roviv_engine*, int) = nullptr;
    int (*set_best_accuracy)(stt_infos*, uint64_t) = nullptr;
    // A picture of one text line read whole by the recurrent reader before the classic engine.
    int (*rnn_clone_engine)(roviv_engine*, roviv_engine**) = nullptr;
    int (*may_be_line_picture)(const unsigned char*, uint64_t, uint64_t) = nullptr;
    int (*read_line_picture_first)(stt_infos*, roviv_engine*, const unsigned char*, uint64_t, uint64_t, uint64_t,
                                   wchar_t*, int64_t) = nullptr;
};

struct ImageCApi;
struct ImpFunctions {
    struct Image {
        int32_t width, height, x_resolution, y_resolution, number_of_bands, bitonal;
        unsigned char* pixels;
    };
    struct Corners {
        int32_t x[4], y[4]; // top left, top right, bottom right, bottom left
    };
    void* (*create_search)(int) = nullptr;
    int (*search)(void*, const Image*, Corners*) = nullptr;
    void (*destroy_search)(void*) = nullptr;
    int (*output_size)(const Corners*, int*, int*) = nullptr;
    int (*correct)(const Corners*, const Image*, Image*) = nullptr;
    // The resolution estimate from the height of a page's letters.
    void* (*corrector_create)() = nullptr;
    void (*estimate_resolution)(void*, const Image*, int*) = nullptr;
    void (*destroy_corrector)(void*) = nullptr;
};

struct Jbig2Functions {
    using alloc_fn = uintptr_t (*)(void*, uint32_t);
    using free_fn = void (*)(void*, uintptr_t);
    using realloc_fn = uintptr_t (*)(void*, uintptr_t, uint32_t);
    using lock_fn = void* (*)(void*, uintptr_t);
    using unlock_fn = void (*)(void*, uintptr_t);
    void* (*create)(void*, alloc_fn, free_fn, realloc_fn, lock_fn, unlock_fn, void*, void*, void*, const void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    void (*set_compression_mode)(void*, uint8_t) = nullptr;
    void (*set_output_mode)(void*, uint8_t) = nullptr;
    int32_t (*compress)(void*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t, const uint8_t*, uintptr_t*, uint32_t*) = nullptr;
};

struct LoadedDictionary;

class Modules {
public:
    explicit Modules(const std::string& folder);
    ~Modules();
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;

    // The bound functions; throws CQUNEException (module error) naming what is missing.
    const OcrFunctions& ocr() const;
    const ImpFunctions& imp() const;
    const ImpFunctions* impIfLoaded() const { return impError_.empty() ? &imp_ : nullptr; }
    const Jbig2Functions* jbig2() const { return jbig2Ok_ ? &jbig2_ : nullptr; } // optional

    // The OCR dictionary engines loaded last from each path (one an alphabet), kept while the
    // modules are loaded: each document of the program's road is read by an engine of its own,
    // which would load it again. They are unloaded before the modules close.
    std::shared_ptr<LoadedDictionary> recentDictionary(const std::string& path) const;
    void keepDictionary(const std::string& path, std::shared_ptr<LoadedDictionary> dictionary);

private:
    struct Module {
        void* handle = nullptr;
        std::string error;
    };
    Module open(const std::string& file);

    std::string folder_;
    Module ocrModule_, impModule_, jbig2Module_;
    OcrFunctions ocr_;
    ImpFunctions imp_;
    Jbig2Functions jbig2_;
    std::string ocrError_, impError_;
    bool jbig2Ok_ = false;
    mutable std::mutex recentMutex_;
    std::map<std::string, std::shared_ptr<LoadedDictionary>> recent_;
};

// The loaded set, loading it when nothing holds it.
std::shared_ptr<Modules> acquireModules();
void releaseFrameworkHold();
bool modulesLoaded();
void setModuleFolder(const std::string& folder);

// The recognition resources' folders, in search order (absolute paths only).
void setResourceFolder(const std::string& folder);
std::string findResource(const std::string& relative); // empty when not found
std::string resourceFoldersText();

} // namespace Qune::detail
