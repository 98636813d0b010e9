// Fixtures of the decision's tests: lexicons compiled from word lists with a language
// identifier, and environments freed with their owner.
#pragma once

#include "dec_lexenv.h"
#include "lexicon.h"
#include "vek_page_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace dectest {

class Folder {
public:
    Folder()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("decision-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A lexicon compiled from words with the language identifier given; closed with the object.
class Lexicon {
public:
    explicit Lexicon(const std::vector<std::string>& words, int identifier = 1)
    {
        std::string text;
        for (const auto& w : words)
            text += w + "\n";
        const std::string source = folder_.write("source.txt", text);
        const std::string info = folder_.write("info.txt", std::string("*").append(std::to_string(identifier)).append("*\n"));
        const std::string out = folder_.file("words.zlex");
        ok_ = lex_build(source.c_str(), out.c_str(), info.c_str(), 0, 0, nullptr, nullptr) == 1 &&
              lex_load(out.c_str(), 0, &handle_) == 1;
    }
    ~Lexicon() { lex_close(handle_); }
    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;
    lex_handle get() const
    {
        EXPECT_TRUE(ok_) << lex_getLastError();
        return handle_;
    }

private:
    Folder folder_;
    lex_handle handle_ = nullptr;
    bool ok_ = false;
};

struct EnvDeleter {
    void operator()(stt_lexenv* e) const { vek_lex_free_env(e); }
};
using Env = std::unique_ptr<stt_lexenv, EnvDeleter>;

constexpr int WORD_BREAK = 20; // the lines' word-break value
constexpr int GLYPH_WIDTH = 10;
constexpr int LINE_PITCH = 40; // rows from one line's top to the next

// One text zone of lines of words; each word given by its text (one blob a character, 30 rows
// high) and the gap before it. The first line is made by the constructor.
struct Page {
    ZoneList zones;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    int zone = -1;
    int line_index = -1;

    explicit Page(const std::vector<std::pair<std::u16string, int>>& line)
    {
        zone = zones.insert(-2);
        zones[zone] = stt_zone{};
        zones[zone].type = ZONE_TEXT;
        add_line(line);
    }

    // A further line after the others; its index.
    int add_line(const std::vector<std::pair<std::u16string, int>>& line)
    {
        const int previousLine = line_index;
        const int top = previousLine < 0 ? 0 : lines[previousLine].rect.y0 + LINE_PITCH;
        line_index = lines.insert(-2);
        lines[line_index] = ::line{};
        lines[line_index].break_value = WORD_BREAK;
        lines[line_index].height = 30;
        lines[line_index].rect = {0, 1000, int16_t(top), int16_t(top + 30)};
        if (previousLine < 0)
            zones[zone].first_child = line_index;
        else
            lines[previousLine].next_in_parent = line_index, lines[line_index].prev_in_parent = previousLine;
        int x = 0, previousWord = -1;
        for (const auto& [text, gap] : line) {
            x += gap;
            const int w = words.insert(-2);
            words[w] = word{};
            words[w].rect = {int16_t(x), int16_t(x + GLYPH_WIDTH * int(text.size())), int16_t(top), int16_t(top + 30)};
            words[w].line = line_index;
            words[w].left_in_line = previousWord;
            if (previousWord < 0)
                lines[line_index].leftmost_word() = w;
            else
                words[previousWord].right_in_line = words[previousWord].next_in_line = w;
            int previousBlob = -1;
            for (size_t k = 0; k < text.size(); ++k) {
                const int b = blobs.insert(-2);
                blobs[b] = sblob{};
                blobs[b].rect = {int16_t(x), int16_t(x + GLYPH_WIDTH), int16_t(top), int16_t(top + 30)};
                blobs[b].alternatives[0] = text[k];
                blobs[b].nb_alternatives = 1;
                blobs[b].spacing[0] = int16_t(k == 0 ? gap : 0);
                blobs[b].word = w;
                if (previousBlob < 0)
                    words[w].leftmost_blob = words[w].first_blob = b;
                else
                    blobs[previousBlob].right_in_word = blobs[previousBlob].next_in_word = b,
                    blobs[b].left_in_word = previousBlob;
                previousBlob = b;
                x += GLYPH_WIDTH;
            }
            words[w].rightmost_blob = previousBlob;
            words[w].nb_blobs = int(text.size());
            lines[line_index].rightmost_word() = w;
            ++lines[line_index].nb_items;
            previousWord = w;
        }
        return line_index;
    }

    // The words of a line (the last made when none is given).
    std::vector<int> words_of(int l = -1) const
    {
        std::vector<int> out;
        int guard = 1000;
        for (int w = lines[l < 0 ? line_index : l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
            out.push_back(w);
        return out;
    }

    std::vector<std::string> texts(int l = -1) const
    {
        std::vector<std::string> out;
        for (int w : words_of(l)) {
            std::string t;
            int guard = 1000;
            for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs[b].alternatives[i]; ++i)
                    t += char(blobs[b].alternatives[i]);
            out.push_back(t);
        }
        return out;
    }
};

} // namespace dectest
