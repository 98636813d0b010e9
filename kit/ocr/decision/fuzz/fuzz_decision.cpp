// Random words through the word rules, the lexicon lookup and the word decision.
//
// The input is read as 16-bit units: the first chooses a rule word for the weights, the rest
// form the word (any unit, the reject and stroke codes and unpaired surrogates included). The
// word is matched, looked up in a small lexicon and decided among alternatives made from it;
// every answer must stay in its range and the word must come back from the lookup as it went in
// (a '|' comes back as the stroke glyph it stands for).
#include "dec_decide.h"
#include "dec_lexenv.h"
#include "lexicon.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

lex_handle make_lexicon()
{
    const ScratchFolder dir("decision-fuzz");
    if (!dir.made())
        std::abort();
    const std::string source = (dir.path() / "words.txt").string(), out = (dir.path() / "words.zlex").string(),
                      info = (dir.path() / "info.txt").string();
    FILE* f = std::fopen(source.c_str(), "w");
    std::fputs("house\ngarden\nwell\nmade\nill\netc.\n$FLEX$DATE@0\n$FLEX$TIME@40\n", f);
    std::fclose(f);
    f = std::fopen(info.c_str(), "w");
    std::fputs("*1*\n", f);
    std::fclose(f);
    lex_handle h = nullptr;
    if (lex_build(source.c_str(), out.c_str(), info.c_str(), 0, 0, nullptr, nullptr) != 1 ||
        lex_load(out.c_str(), 0, &h) != 1)
        std::abort();
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lex_handle lexicon = make_lexicon();
    static stt_lexenv* env = vek_lex_set_env(lexicon);
    if (!env)
        std::abort();
    std::vector<uint16_t> word(size / 2 + 1, 0);
    std::memcpy(word.data(), data, size / 2 * 2);
    word.back() = 0;
    for (uint16_t& u : word)
        if (u == 0)
            u = ' ';
    word.back() = 0;

    int weight = -1;
    const int rule = vek_lex_regex_flex_match(word.data(), env, &weight);
    if (rule < 0 || rule > WORD_RULE_COUNT || rule == WORD_RULE_DATE || weight < 0 || weight > 255)
        std::abort();

    // The lookup may give a '|' it looked at back as the stroke glyph (code 1) it stands for;
    // nothing else of the word may change.
    const std::vector<uint16_t> before = word;
    int kind = -1, language = -1;
    const int found = vek_lex_find(env, word.data(), &weight, &kind, &language);
    if (found < -1 || weight < 0 || weight > 255 || (kind != 0 && kind != 1))
        std::abort();
    for (size_t i = 0; i < word.size(); ++i)
        if (word[i] != before[i] && !(before[i] == '|' && word[i] == 1))
            std::abort();

    dec_decide_fuzz(env, word.data(), int(word.size() - 1), data, size);
    return 0;
}
