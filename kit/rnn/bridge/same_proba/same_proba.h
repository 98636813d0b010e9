// Tables of look-alike characters that share one recognition probability: built from a source
// text, stored as a serialization document, looked up by key.
#pragma once

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "serial/Serialization.h"
#include "text/CharacterSet.h"
#include "text/FastReadOnlyHashMap.h"

#include <boost/filesystem/path.hpp>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <>
struct std::hash<common::ExtendedUnicode> {
    size_t operator()(const common::ExtendedUnicode& c) const
    {
        return size_t(int64_t(int32_t(c.code) * 2 + (c.rotated ? 1 : 0)));
    }
};

namespace zelk_serialization {
template <>
struct access<common::ExtendedUnicode> {
    template <class A>
    static void serialize(A& ar, common::ExtendedUnicode& c, unsigned)
    {
        ar.serialize("unicode", c.code).serialize("is_rotated", c.rotated);
    }
};
} // namespace zelk_serialization

namespace ocr {

class SameProba {
public:
    using Group = std::vector<common::ExtendedUnicode>;
    using Table = common::FastReadOnlyHashMap<common::ExtendedUnicode, Group>;
    static constexpr unsigned serialization_version = 3;

    SameProba() = default;

    // Reads the groups of a source text (one group a line, "//" comments, "#monodirectional:"
    // lines whose first member alone is a key) and builds the lookup table from them.
    void extract(const boost::filesystem::path& file, bool accept_fullwidth_forms,
                 const std::vector<std::pair<common::ExtendedUnicode, double>>* charset = nullptr,
                 std::vector<common::ExtendedUnicode>* fullwidth_accepted = nullptr,
                 std::ostream* rejected_output = nullptr);
    void add_or_insert_mapping(const common::ExtendedUnicode& key, const Group& group);

    const Group* get_list_same_proba_character(const common::ExtendedUnicode& c) const { return table_.find(c); }
    bool are_same_proba(const common::ExtendedUnicode& a, const common::ExtendedUnicode& b) const;
    std::wstring normalize(const std::wstring& text) const;
    common::CharacterSet extend_character_set(const common::CharacterSet& set) const;
    void print_structure_on_file(const boost::filesystem::path& path) const;

    // By extension, ".xml" or ".bin"; errors as common::BasicException with the loader codes.
    void load(const boost::filesystem::path& path);
    // Codes above U+FFFF cannot be stored and are refused, never cut.
    void save(const boost::filesystem::path& path) const;
    // The same reading from bytes in memory (the fuzz target's road).
    void load_from_memory(const void* bytes, size_t size, bool xml);

    const Table& table() const { return table_; }

    template <class Archive>
    void serialize(Archive& ar, unsigned version)
    {
        if constexpr (Archive::is_reader) {
            if (version < 3)
                throw common::DocumentError("Same proba file version lower than 3 is not manage anymore. Please recompile "
                                            "sameProba resources.");
        }
        ar.serialize("same_proba_table", table_);
    }

private:
    void build_table();

    std::unordered_map<common::ExtendedUnicode, Group> build_;
    Table table_;
};

} // namespace ocr
