#include "result/vek_ressources.h"
#include "base/basic_exception.h"

namespace common {

void* VEKRessources::zelklex_ = nullptr;
int32_t VEKRessources::count_ = 0;

std::mutex& VEKRessources::get_global_mutex()
{
    // Never destroyed: holders kept in other statics may still go after this file's statics.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

void VEKRessources::increment_ref_count() { ++count_; }
void VEKRessources::decrement_ref_count() { --count_; }
int32_t VEKRessources::ref_counter() { return count_; }
void* VEKRessources::zelklex() { return zelklex_; }

void VEKRessources::register_zelklex(void* handle)
{
    if (!handle)
        return;
    if (zelklex_ && zelklex_ != handle)
        throw common::KitError(
            "error while initializing latin resources, the zelklex library must not be loaded more than once");
    zelklex_ = handle;
}

void VEKRessources::register_and_count(void* zelklex)
{
    std::lock_guard<std::mutex> lock(get_global_mutex());
    register_zelklex(zelklex);
    increment_ref_count();
}

VEKRessources::VEKRessources() { register_and_count(nullptr); }

VEKRessources::VEKRessources(void* first_env, void* second_env, const VEK_functions& table)
    : functions(table), first_environment(first_env), second_environment(second_env)
{
    register_and_count(nullptr);
}

VEKRessources::VEKRessources(void* ocr, bool own_ocr, void* zelklex, void* first_lex, bool own_first,
                             void* second_lex, bool own_second, const VEK_functions& table)
    : ocr_resource(ocr), own_ocr_resource(own_ocr), first_lexicon(first_lex), own_first_lexicon(own_first),
      second_lexicon(second_lex), own_second_lexicon(own_second), functions(table)
{
    register_and_count(zelklex);
}

VEKRessources::VEKRessources(void* ocr, bool own_ocr, void* zelklex, void* first_lex, bool own_first,
                             void* second_lex, bool own_second, void* asian_lib, void* asian, bool own_asian_handles,
                             void* roviv_lib, void* roviv, bool own_roviv_handles, const VEK_functions& table)
    : ocr_resource(ocr), own_ocr_resource(own_ocr), first_lexicon(first_lex), own_first_lexicon(own_first),
      second_lexicon(second_lex), own_second_lexicon(own_second), functions(table), asian_library(asian_lib),
      asian_ocr(asian), own_asian(own_asian_handles), roviv_library(roviv_lib), roviv_engine(roviv),
      own_roviv(own_roviv_handles)
{
    register_and_count(zelklex);
}

VEKRessources::~VEKRessources()
{
    // The table holds C functions; nothing may leave a destructor whatever they do.
    try {
        if (own_asian) {
            if (functions.vekD_destroy_asian_ocr)
                functions.vekD_destroy_asian_ocr(static_cast<vek_asian_library*>(asian_library), asian_ocr);
            asian_ocr = nullptr;
            if (functions.vekD_free_asian_library)
                functions.vekD_free_asian_library(static_cast<vek_asian_library*>(asian_library));
            asian_library = nullptr;
        }
        if (own_roviv) {
            if (functions.destroy_roviv)
                functions.destroy_roviv(static_cast<stt_hqocrlib*>(roviv_library), static_cast<::roviv_engine*>(roviv_engine));
            roviv_engine = nullptr;
            if (functions.free_roviv_library)
                functions.free_roviv_library(static_cast<stt_hqocrlib*>(roviv_library));
            roviv_library = nullptr;
        }
        if (own_first_lexicon || own_second_lexicon) {
            void* shared_zelklex = nullptr;
            {
                std::lock_guard<std::mutex> lock(get_global_mutex());
                shared_zelklex = zelklex_;
            }
            if (own_first_lexicon && functions.vekD_destroy_lex)
                functions.vekD_destroy_lex(static_cast<stt_zelklex*>(shared_zelklex), first_lexicon);
            if (own_first_lexicon)
                first_lexicon = nullptr;
            if (own_second_lexicon && functions.vekD_destroy_lex)
                functions.vekD_destroy_lex(static_cast<stt_zelklex*>(shared_zelklex), second_lexicon);
            if (own_second_lexicon)
                second_lexicon = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(get_global_mutex());
            decrement_ref_count();
            if (count_ == 0 && zelklex_) {
                if (functions.vekD_free_zelklex)
                    functions.vekD_free_zelklex(static_cast<stt_zelklex*>(zelklex_));
                zelklex_ = nullptr;
            }
        }
        if (own_ocr_resource) {
            if (functions.vekD_destroy_ocr)
                functions.vekD_destroy_ocr(static_cast<stt_ocrenv*>(ocr_resource));
            ocr_resource = nullptr;
        }
    } catch (...) {
    }
}

} // namespace common
