// Whether a character belongs to the everyday repertoire of English, Chinese, Japanese or Korean.
#pragma once

#include "text/Languages.h"

#include <boost/filesystem/path.hpp>
#include <vector>

namespace common {

using ResourceFolders = std::vector<boost::filesystem::path>;

bool character_is_used_in_simplified_chinese(wchar_t c, const ResourceFolders& folders);
bool character_is_used_in_traditional_chinese(wchar_t c, const ResourceFolders& folders);
bool character_is_used_in_japanese(wchar_t c, const ResourceFolders& folders);
bool character_is_used_in_korean(wchar_t c);
bool character_is_used_in_language(wchar_t c, Language language, const ResourceFolders& folders);

} // namespace common
