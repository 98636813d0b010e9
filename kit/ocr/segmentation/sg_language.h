// Language detection of a zoned page: a growing sample of its lines read by partial recognition,
// gathered as UTF-8 text and handed to CLD2 until it names a language on enough text.
#pragma once

#include "masks.h"
#include "vek_stages.h"

#include <string>

// The longest text handed to CLD2.
constexpr size_t SG_CLD2_MAX_BYTES = 1 << 20;

// The length of the longest prefix of the first `limit` bytes that is whole, valid UTF-8.
size_t vek_utf8_valid_prefix(const std::string& text, size_t limit);
int vek_cld2_detect(const VekError* e, int alphabet, AutoLangResult& result, std::string text);
int vek_cld2_get_language(const VekError* e, int cld2, int alphabet);

int vek_sg_autolang(const VekError* e, stt_param* param, ZoneList* zones, SideList* sides, CellList* cells,
                    LineList* lines, BoxList* boxes, AutoLangResult& result, stt_image* first, stt_image* second);
int vek_sg_autolang_pageDecomposition(const VekError* e, stt_param* param, ZoneList* zones, SideList* sides,
                                      CellList* cells, LineList* lines, BoxList* boxes, SquareList* squares,
                                      AutoLangResult& result, stt_image* first, stt_image* second);
int vek_sg_autolang_store_lines(const VekError* e, LineList& lines, BlobList& blobs, stt_param* param,
                                std::string& text);
int vek_sg_autolang_read_blob_for_chinese_ambiguity(const VekError* e, const sblob& blob, const uint8_t* charset,
                                                    std::string& text);
int vek_sg_autolang_read_blob_with_simple_decision(const VekError* e, const sblob& blob, const sblob* previous,
                                                   const sblob* next, const uint8_t* charset, std::string& text);
// Appends one UTF-16 code unit as UTF-8 (1, 2 or 3 bytes).
void sg_append_utf8(uint16_t code, std::string& text);
