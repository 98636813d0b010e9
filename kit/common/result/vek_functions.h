// The classic engine's flat functions as a table of pointers, so that code outside the engine
// module (resource holders, engines that re-read with the classic engine) reaches them without
// linking against it. Handles cross as untyped pointers; the engine module fills the entries
// with its exported functions of the same names. An entry left null is never called.
#pragma once

#include <cstdint>

extern "C" {

struct VEK_functions {
    int32_t (*vekD_destroy_lex)(void* zelklex, void* lexicon) = nullptr;
    int32_t (*vekD_free_zelklex)(void* zelklex) = nullptr;
    int32_t (*vekD_destroy_ocr)(void* ocr) = nullptr;
    int32_t (*free_roviv_library)(void* library) = nullptr;
    int32_t (*destroy_roviv)(void* library, void* engine) = nullptr;
    int32_t (*vekD_free_asian_library)(void* library) = nullptr;
    int32_t (*vekD_destroy_asian_ocr)(void* library, void* ocr) = nullptr;
};

} // extern "C"
