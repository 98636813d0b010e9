// One line of text from logical into visual order with the Unicode Bidirectional Algorithm in
// its form without isolates (P1-P2, X1-X10, W1-W7, N1-N2, I1-I2, L1, L2, and a reduced L4),
// as table-driven state machines. Classes come from a compiled-in table of U+0000..U+FFFF.
#pragma once

#include <string>
#include <vector>

namespace common {

// Direction of one character: 0 right to left, 2 left to right (1 and 3 belong to layouts).
enum TextDirection : int { RIGHT_TO_LEFT = 0, VERTICAL = 1, LEFT_TO_RIGTH = 2, AUTOMATIC = 3 };

namespace bidi {
enum Class : int {
    ON = 0, L, R, AN, EN, AL, NSM, CS, ES, ET, BN, S, WS, B, RLO, RLE, LRO, LRE, PDF
};
}

std::wstring bidi_logical_visual(
    const std::wstring& text, std::vector<int>* order, std::vector<TextDirection>* directions);

// The same, giving the resolved embedding level of every character (logical order).
std::wstring bidi_resolve(const std::wstring& text, std::vector<int>& levels, std::vector<int>* order);

// Stage operations.
int ClassFromChN(wchar_t c);
int ClassFromChWS(wchar_t c);
int classify(const wchar_t* text, int* classes, int count, bool raw);
int resolveParagraphs(int* classes, int count);
int baseLevel(const int* classes, int count);
int GreaterEven(int level);
int GreaterOdd(int level);
int EmbeddingDirection(int level);
int resolveExplicit(int level, int override, int* classes, int* levels, int count, int nesting);
int GetDeferredType(int action);
int GetResolvedType(int action);
void SetDeferredRun(int* values, int run, int end, int value);
void resolveWeak(int baseLevel, int* classes, int* levels, int count);
int GetDeferredNeutrals(int action, int level);
int GetResolvedNeutrals(int action);
void resolveNeutrals(int baseLevel, int* classes, const int* levels, int count);
void resolveImplicit(const int* classes, int* levels, int count);
int resolveLines(wchar_t* text, bool* breaks, int count);
void resolveWhitespace(int baseLevel, const int* classes, int* levels, int count);
void reverse(wchar_t* text, int count, int* order);
int reorderLevel(int level, wchar_t* text, const int* levels, int count, int* order, bool reverse);
int reorder(int baseLevel, wchar_t* text, const int* levels, int count, int* order);
void mirror(wchar_t* text, const int* levels, int count);
int clean(wchar_t* text, int count);
void BidiLines(int baseLevel, wchar_t* text, int* classes, int* levels, int count, int mirror, bool* breaks,
    std::vector<int>* order);
int BidiParagraph(int& baseLevel, int* classes, int* levels, int count);
void populateTextDirectionArray(std::vector<int>& levels, std::vector<TextDirection>* directions);

} // namespace common
