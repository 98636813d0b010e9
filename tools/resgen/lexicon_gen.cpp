// Compiles a Debian word list into a lexicon file.
//
// usage: qune_lexicon_gen WORDLIST OUTPUT.zlex IDENTIFIER NAME [RULE...]
//
// The word list is UTF-8, or ISO-8859-1 when it is not valid UTF-8 (Debian's Swedish list);
// it is written as a lexicon source (rule lines, then one word a line) beside the output and
// compiled unsorted, its head alone deflated: the automaton's transitions deflate to two thirds
// of their bytes at most, and inflating them at every start (the Greek lexicon's 1.3 MB, two
// milliseconds and a half) cost more than reading the third more. The identification number is
// the lexicon's language number; the information text names the list.
#include "lexicon.h"
#include "wordlist.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WORDLIST OUTPUT.zlex IDENTIFIER NAME [RULE...]\n", argv[0]);
        return 2;
    }
    const std::string list = argv[1], output = argv[2], identifier = argv[3], name = argv[4];
    std::vector<std::string> words;
    std::string error;
    if (!resgen::readWordList(list, words, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string source = output + ".source", info = output + ".info";
    {
        std::ofstream s(source, std::ios::binary);
        for (int i = 5; i < argc; ++i)
            s << "$ " << argv[i] << "\n";
        for (const auto& w : words)
            s << w << "\n";
        std::ofstream i(info, std::ios::binary);
        i << "Qune lexicon " << name << " from " << list << " *" << identifier << "*\n";
        if (!s.flush() || !i.flush()) {
            std::fprintf(stderr, "cannot write beside %s\n", output.c_str());
            return 1;
        }
    }
    const int ok = lex_build(source.c_str(), output.c_str(), info.c_str(), 0, 0, nullptr, nullptr);
    std::filesystem::remove(source);
    std::filesystem::remove(info);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", list.c_str(), lex_getLastError());
        return 1;
    }
    return 0;
}
