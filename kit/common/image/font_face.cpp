#include "image/font_face.h"

#include "base/basic_exception.h"

namespace common {

FontFace::FontFace(const std::string& path)
{
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
        close(); // no destructor runs after a throwing constructor
        throw DocumentError("cannot open the font " + path);
    }
}

FontFace::~FontFace() { close(); }

void FontFace::close()
{
    if (face_)
        FT_Done_Face(face_);
    if (library_)
        FT_Done_FreeType(library_);
    face_ = nullptr, library_ = nullptr;
}

} // namespace common
