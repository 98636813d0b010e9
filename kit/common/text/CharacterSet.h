// A set of characters of the Basic Multilingual Plane, each upright and rotated, plus a flag
// for the unrestricted set that allows everything. A plain value: no allocation.
#pragma once

#include "base/Utf8.h"

#include <array>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

class CharacterSet {
public:
    explicit CharacterSet(bool unrestricted = false) : full_(unrestricted) {}
    CharacterSet(const boost::filesystem::path& file, bool rotated);

    // Adds the characters of a text in the set syntax ("//" comments at line start, blanks
    // separate, "rotated(c)" for a rotated form); throws common::KitError on a missing parenthesis.
    void push(const std::wstring& text, bool rotated);
    void push(const ExtendedUnicode& c);
    void set(const std::wstring& text, bool rotated);
    void reset(bool unrestricted)
    {
        bits_.fill(0);
        full_ = unrestricted;
    }

    bool is_full() const { return full_; }
    // Only the unrestricted mark; the members stay.
    void set_full(bool unrestricted) { full_ = unrestricted; }
    bool contains(const ExtendedUnicode& c) const;  // the member bit, whatever the flag
    bool allows(const ExtendedUnicode& c) const { return full_ || contains(c); }

    bool operator==(const CharacterSet& o) const { return full_ == o.full_ && bits_ == o.bits_; }
    bool operator!=(const CharacterSet& o) const { return !(*this == o); }
    CharacterSet operator&(const CharacterSet& o) const;
    CharacterSet operator|(const CharacterSet& o) const;

    std::wstring to_wstring(bool merge, bool singleLine) const;
    std::string to_string(bool merge) const { return encode_utf8(to_wstring(merge, false)); }
    void export_to_unicode_vector(std::vector<ExtendedUnicode>& out) const;
    void learn(const boost::filesystem::path& folder);

    // Read from a file in the set syntax, adding to the current members.
    void push_file(const boost::filesystem::path& file, bool rotated);

private:
    static constexpr size_t WORDS = 2 * 65536 / 64;
    void set_bit(wchar_t c, bool rotated);
    std::array<uint64_t, WORDS> bits_ {};
    bool full_ = false;
};

} // namespace common
