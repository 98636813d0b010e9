// The lexicon library's flat C interface: compiled word lists (".zlex" files) loaded as
// read-only lexicon objects, queried word by word, prefix by prefix or node by node, and the
// compiler and merger of word-list sources.
//
// Words, prefixes and patterns go in as NUL-terminated UTF-8; characters and words come out as
// UTF-16 code units. Loading, building, merging and dumping return 1 on success and 0 on
// failure, leaving the message in the one process-wide error text (lex_getLastError); a
// successful call leaves that text unchanged. A loaded lexicon is never changed by queries:
// queries on one handle from several threads need no lock (lex_uncompile excepted). Loads of
// one unchanged file share one parsed lexicon, freed when its last handle is closed.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A position in a loaded lexicon's automaton with its walk state (see lex_isLastNode):
// bits 0-21 the node (0x3FFFFE: no successor), 22 word start, 23-24 case mode, 25 compound
// join, 26 prefix/affix used, 28 a word ends here; partCount counts compound joins.
typedef struct NodeDescriptor {
    uint32_t state;
    uint8_t partCount;
} NodeDescriptor;

// A position followed by the lexicon's own UTF-16 character on the edge that reached it.
typedef struct NodePlusChar {
    NodeDescriptor descriptor;
    uint16_t character;
} NodePlusChar;

typedef uint32_t LeafDescriptor;

typedef void* lex_handle;
typedef void* lex_word_list;
typedef void* lex_char_list;
typedef void* lex_division_list;
typedef void* lex_node_list;
typedef void* lex_leaf_list;

enum { LEX_DICTIONARY_WITH_LEAVES = 0, LEX_DICTIONARY_WITHOUT_LEAVES = 1 };

// Loading, dumping, errors.
int lex_load(const char* path, int withLeaves, lex_handle* out);
int lex_uncompile(lex_handle handle, const char* outputPath);
const char* lex_getLastError(void);
void lex_close(lex_handle handle);
int lex_getIdentifier(lex_handle handle);

// Building and merging sources.
int lex_buildAndLoad(
    lex_handle* out, const char* sourcePath, int sourceSorted, const char* regexPath, const char* leavesPath);
int lex_build(const char* sourcePath, const char* outputPath, const char* infoPath, int compress, int sourceSorted,
    const char* regexPath, const char* leavesPath);
int lex_mergeSourceFiles(
    const char* attributesPath, const char* firstSourcePath, const char* secondSourcePath, const char* outputPath);

// Word queries.
int lex_find(lex_handle handle, const char* query, int* outKind, lex_word_list* outList);
int lex_find_fast(lex_handle handle, const char* query);
int lex_find_max_distance(lex_handle handle, const char* query, int maxDistance, lex_word_list* outList);
int lex_matchRegExp(lex_handle handle, const char* text, char* out);

// Prefix and character queries.
int lex_prefixStaticArray(lex_handle handle, const char* prefix, uint16_t* out, int capacity);
int lex_prefix(lex_handle handle, lex_char_list* outList, const char* prefix);
int lex_getNextChar(lex_char_list list);
int lex_getNode(lex_handle handle, lex_node_list* outList, const char* prefix);
int lex_prefixFromNode(lex_handle handle, lex_node_list nodeList, int index, uint16_t* out, int capacity);
int lex_divide(lex_handle handle, lex_division_list* outList, const char* query);
void lex_getNextDivision(lex_division_list list, char* dest);

// Node walking.
int lex_getFirstNode(lex_handle handle, NodePlusChar* out, int capacity);
int lex_getNextNode(lex_handle handle, const NodePlusChar* node, uint16_t ch, NodePlusChar* out, int capacity);
int lex_isLastNode(lex_handle handle, const NodePlusChar* node);
int lex_dicoValue(lex_handle handle, const NodePlusChar* record);

// Leaves.
int lex_getLeafArray(lex_handle handle, const char* query, lex_leaf_list* outList);
int lex_nbLeaves(lex_handle handle, const char* query);
int lex_getIndexAttributeValue(lex_handle handle, lex_leaf_list leafList, int index, int attribute);
char* lex_getAttributeValue(lex_handle handle, lex_leaf_list leafList, int index, const char* attributeName);

// Reading and releasing results.
int lex_getNthWord(lex_word_list list, int index, uint16_t** out);
void lex_deleteList(lex_word_list list);
void lex_deleteWordsDivided(lex_division_list list);
void lex_deleteListNextChars(lex_char_list list);
void lex_deleteLeaves(lex_leaf_list list);
void lex_deleteNodes(lex_node_list list);
void lex_deleteWord(uint16_t* p);
void lex_deleteChar(char* p);

#ifdef __cplusplus
}
#endif
