// A font file opened with FreeType: a library of its own and the file's first face, closed in the
// reverse order when the object goes.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace common {

class FontFace {
public:
    // Throws DocumentError when the font cannot be opened.
    explicit FontFace(const std::string& path);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_Face face() const { return face_; }

private:
    void close();

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

} // namespace common
