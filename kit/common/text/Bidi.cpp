#include "text/Bidi.h"

#include <array>
#include <cstdint>

namespace common {

namespace {

using namespace bidi;

constexpr int MAX_LEVEL = 61;
constexpr int XX = 0xF; // leave the class as it is
constexpr int IX = 0x100; // add the character to the deferred run

#include "text/tables/BidiStates.inc"

struct Run {
    uint16_t first, last;
    uint8_t cls;
};
constexpr Run RUNS[] = {
#include "text/tables/BidiClasses.inc"
};

// One byte per code point, expanded once from the compiled-in runs.
const std::array<uint8_t, 0x10000>& types_from_char()
{
    static const std::array<uint8_t, 0x10000> table = [] {
        std::array<uint8_t, 0x10000> t {};
        for (const Run& r : RUNS)
            for (uint32_t c = r.first; c <= r.last; ++c)
                t[c] = r.cls;
        return t;
    }();
    return table;
}

// Resolution classes: S and WS (and the unused position 19) resolve as ON.
constexpr int NTypes[20] = { ON, L, R, AN, EN, AL, NSM, CS, ES, ET, BN, ON, ON, B, RLO, RLE, LRO, LRE, PDF, ON };

constexpr int addLevel[2][4] = { { 0, 1, 2, 2 }, { 1, 0, 1, 1 } };

bool odd(int level) { return level & 1; }

} // namespace

int ClassFromChWS(wchar_t c)
{
    // Outside the table's plane (and negative values): other neutral.
    if (c < 0 || c > 0xFFFF)
        return ON;
    return types_from_char()[static_cast<size_t>(c)];
}

int ClassFromChN(wchar_t c) { return NTypes[ClassFromChWS(c)]; }

int classify(const wchar_t* text, int* classes, int count, bool raw)
{
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
        classes[i] = raw ? ClassFromChWS(text[i]) : ClassFromChN(text[i]);
    return count;
}

int resolveParagraphs(int* classes, int count)
{
    for (int i = 0; i < count; ++i)
        if (classes[i] == B) {
            classes[i] = BN;
            return i + 1;
        }
    return count;
}

int baseLevel(const int* classes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (classes[i] == L)
            return 0;
        if (classes[i] == R || classes[i] == AL)
            return 1;
    }
    return 0;
}

int GreaterEven(int level) { return odd(level) ? level + 1 : level + 2; }
int GreaterOdd(int level) { return odd(level) ? level + 2 : level + 1; }
int EmbeddingDirection(int level) { return odd(level) ? R : L; }

int resolveExplicit(int level, int override, int* classes, int* levels, int count, int nesting)
{
    const int lastValid = nesting;
    int i = 0;
    for (; i < count; ++i) {
        int cls = classes[i];
        if (cls == LRO || cls == LRE || cls == RLO || cls == RLE) {
            ++nesting;
            const bool ltr = cls == LRO || cls == LRE;
            const int next = ltr ? GreaterEven(level) : GreaterOdd(level);
            if (next <= MAX_LEVEL) {
                levels[i] = next;
                classes[i] = BN;
                const int nestedOverride = cls == LRO ? L : cls == RLO ? R : ON;
                i += resolveExplicit(next, nestedOverride, classes + i + 1, levels + i + 1, count - (i + 1), nesting);
                --nesting;
                continue;
            }
            cls = classes[i] = BN; // too deep: ignored, but the nesting count stays raised
        } else if (cls == PDF) {
            cls = classes[i] = BN;
            if (nesting) {
                if (lastValid < nesting)
                    --nesting; // closes an ignored embedding
                else
                    count = i; // closes this embedding: end after this character
            }
        }
        if (override != ON)
            cls = override;
        levels[i] = level;
        if (classes[i] != BN)
            classes[i] = cls;
    }
    return i;
}

int GetDeferredType(int action) { return (action >> 4) & 0xF; }
int GetResolvedType(int action) { return action & 0xF; }

void SetDeferredRun(int* values, int run, int end, int value)
{
    for (int i = end - run; i < end; ++i)
        values[i] = value;
}

void resolveWeak(int base, int* classes, int* levels, int count)
{
    int state = odd(base) ? 1 : 2;
    int level = base;
    int run = 0;
    for (int i = 0; i < count; ++i) {
        if (classes[i] == BN) {
            levels[i] = level;
            if (i + 1 == count && level != base) {
                classes[i] = EmbeddingDirection(level);
            } else if (i + 1 < count && level != levels[i + 1] && classes[i + 1] != BN) {
                // The last BN before a level change acts as the start or end of the run.
                const int newLevel = std::max(level, levels[i + 1]);
                levels[i] = newLevel;
                classes[i] = EmbeddingDirection(newLevel);
                level = levels[i + 1];
            } else {
                if (run)
                    ++run;
                continue;
            }
        }
        const int cls = classes[i];
        if (cls < ON || cls > ET)
            continue; // classes past ET never reach the weak rules
        const int action = actionWeak[state][cls];
        const int deferred = GetDeferredType(action);
        if (deferred != XX) {
            SetDeferredRun(classes, run, i, deferred);
            run = 0;
        }
        const int resolved = GetResolvedType(action);
        if (resolved != XX)
            classes[i] = resolved;
        if (action & IX)
            ++run;
        state = stateWeak[state][cls];
    }
    const int deferred = GetDeferredType(actionWeak[state][EmbeddingDirection(level)]);
    if (deferred != XX)
        SetDeferredRun(classes, run, count, deferred);
}

int GetDeferredNeutrals(int action, int level)
{
    const int cls = (action >> 4) & 0xF;
    return cls == 3 ? EmbeddingDirection(level) : cls;
}

int GetResolvedNeutrals(int action) { return action & 0xF; }

void resolveNeutrals(int base, int* classes, const int* levels, int count)
{
    int state = odd(base) ? 0 : 1;
    int level = base;
    int run = 0;
    for (int i = 0; i < count; ++i) {
        if (classes[i] == BN) {
            if (run)
                ++run;
            continue;
        }
        const int cls = classes[i];
        if (cls < ON || cls > EN)
            continue;
        const int action = actionNeutrals[state][cls];
        const int deferred = GetDeferredNeutrals(action, level);
        if (deferred != ON) {
            SetDeferredRun(classes, run, i, deferred);
            run = 0;
        }
        const int resolved = GetResolvedNeutrals(action);
        if (resolved != ON)
            classes[i] = resolved;
        if (action & IX)
            ++run;
        state = stateNeutrals[state][cls];
        level = levels[i];
    }
    const int deferred = GetDeferredNeutrals(actionNeutrals[state][EmbeddingDirection(level)], level);
    if (deferred != ON)
        SetDeferredRun(classes, run, count, deferred);
}

void resolveImplicit(const int* classes, int* levels, int count)
{
    for (int i = 0; i < count; ++i) {
        const int cls = classes[i];
        if (cls == BN || cls < L || cls > EN)
            continue;
        levels[i] += addLevel[odd(levels[i])][cls - 1];
    }
}

int resolveLines(wchar_t* text, bool* breaks, int count)
{
    for (int i = 0; i < count; ++i)
        if (text[i] == 0x15 || (breaks && breaks[i]))
            return i + 1;
    return count < 0 ? 0 : count;
}

void resolveWhitespace(int base, const int* classes, int* levels, int count)
{
    int run = 0;
    int previous = base;
    for (int i = 0; i < count; ++i) {
        switch (classes[i]) {
        case WS:
            ++run;
            break;
        case RLE:
        case LRE:
        case LRO:
        case RLO:
        case PDF:
        case BN:
            levels[i] = previous;
            ++run;
            break;
        case S:
        case B:
            SetDeferredRun(levels, run, i, base);
            run = 0;
            levels[i] = base;
            break;
        default:
            run = 0;
        }
        previous = levels[i];
    }
    SetDeferredRun(levels, run, count, base);
}

void reverse(wchar_t* text, int count, int* order)
{
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
        std::swap(text[i], text[j]);
        if (order)
            std::swap(order[i], order[j]);
    }
}

int reorderLevel(int level, wchar_t* text, const int* levels, int count, int* order, bool rev)
{
    rev = rev || odd(level);
    int i = 0;
    for (; i < count; ++i) {
        if (levels[i] < level)
            break;
        if (levels[i] > level)
            i += reorderLevel(level + 1, text + i, levels + i, count - i, order ? order + i : nullptr, rev) - 1;
    }
    if (rev)
        reverse(text, i, order);
    return i;
}

int reorder(int base, wchar_t* text, const int* levels, int count, int* order)
{
    int i = 0;
    while (i < count) {
        int consumed = reorderLevel(base, text + i, levels + i, count - i, order ? order + i : nullptr, false);
        // A level below the base (never produced by the rules) must not stall the loop.
        i += consumed > 0 ? consumed : 1;
    }
    return i;
}

void mirror(wchar_t* text, const int* levels, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!odd(levels[i]))
            continue;
        switch (text[i]) {
        case L'(':
            text[i] = L')';
            break;
        case L')':
            text[i] = L'(';
            break;
        case L'<':
            text[i] = L'>';
            break;
        case L'>':
            text[i] = L'<';
            break;
        }
    }
}

int clean(wchar_t* text, int count)
{
    int out = 0;
    for (int i = 0; i < count; ++i) {
        const wchar_t c = text[i];
        if (c < 0x20 || c == L'[' || c == L']' || c == L'^' || c == L'{' || c == L'}' || c == L'~')
            continue;
        text[out++] = c;
    }
    if (out < count)
        text[out] = 0;
    return out;
}

void BidiLines(int base, wchar_t* text, int* classes, int* levels, int count, int doMirror, bool* breaks,
    std::vector<int>* order)
{
    int* orderPtr = order && !order->empty() ? order->data() : nullptr;
    while (count > 0) {
        const int line = resolveLines(text, breaks, count);
        resolveWhitespace(base, classes, levels, line);
        if (doMirror)
            mirror(text, levels, line);
        reorder(base, text, levels, line, orderPtr);
        text += line;
        classes += line;
        levels += line;
        if (breaks)
            breaks += line;
        if (orderPtr)
            orderPtr += line;
        count -= line;
    }
}

int BidiParagraph(int& base, int* classes, int* levels, int count)
{
    if (base < 0)
        base = baseLevel(classes, count);
    const int length = resolveParagraphs(classes, count);
    resolveExplicit(base, ON, classes, levels, length, 0);
    resolveWeak(base, classes, levels, length);
    resolveNeutrals(base, classes, levels, length);
    resolveImplicit(classes, levels, length);
    return length;
}

void populateTextDirectionArray(std::vector<int>& levels, std::vector<TextDirection>* directions)
{
    for (int level : levels)
        directions->push_back(odd(level) ? RIGHT_TO_LEFT : LEFT_TO_RIGTH);
}

std::wstring bidi_logical_visual(
    const std::wstring& text, std::vector<int>* order, std::vector<TextDirection>* directions)
{
    std::vector<int> levels;
    std::wstring result = bidi_resolve(text, levels, order);
    if (directions)
        populateTextDirectionArray(levels, directions);
    return result;
}

std::wstring bidi_resolve(const std::wstring& text, std::vector<int>& levels, std::vector<int>* order)
{
    std::wstring result = text;
    const int n = static_cast<int>(text.size());
    std::vector<int> classes(n);
    levels.assign(n, 0);
    if (order) {
        order->resize(n);
        for (int i = 0; i < n; ++i)
            (*order)[i] = i;
    }
    classify(text.data(), classes.data(), n, false);
    const int p = resolveParagraphs(classes.data(), n);
    const int base = baseLevel(classes.data(), p);
    resolveExplicit(base, ON, classes.data(), levels.data(), p, 0);
    resolveWeak(base, classes.data(), levels.data(), p);
    resolveNeutrals(base, classes.data(), levels.data(), p);
    resolveImplicit(classes.data(), levels.data(), p);
    classify(text.data(), classes.data(), p, true);
    BidiLines(base, result.data(), classes.data(), levels.data(), p, 1, nullptr, order);
    return result;
}

} // namespace common
