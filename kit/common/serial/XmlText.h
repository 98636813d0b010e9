// Escaping of text in the serialization documents.
#pragma once

#include <string>

namespace common {

// Undoes the five escapes "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;"; a lone ampersand
// stays; numeric references are not decoded. A positive width inserts a newline after every
// width + 1 input positions (an escape counting as one).
std::string xml_to_text(const std::string& text, int width);
std::wstring xml_to_text(const std::wstring& text, int width);

// Escapes "&", "<", ">" and the double quote; every other byte is copied.
std::string filter_for_xml(const std::string& text, int width);

} // namespace common
