// Typed identifiers: one signed 32-bit integer, kept apart by an empty tag type so that a line
// identifier cannot be passed where a word is expected. -1 (any negative value) means "none".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace common {

template <class Tag>
struct ID {
    int32_t id = -1;

    ID() = default;
    ID(int32_t value) : id(value) {} // NOLINT: identifiers are written as plain integers
    // Identifiers of one result that share the integer (a text zone is a zone) convert by value.
    template <class Other>
    explicit ID(const ID<Other>& other) : id(other.id)
    {
    }

    bool is_null() const { return id < 0; }
    bool operator==(const ID& other) const { return id == other.id; }
    bool operator!=(const ID& other) const { return id != other.id; }
    bool operator<(const ID& other) const { return id < other.id; }
    std::string string_representation() const { return "id = " + std::to_string(id); }
};

} // namespace common

template <class Tag>
struct std::hash<common::ID<Tag>> {
    size_t operator()(const common::ID<Tag>& value) const noexcept { return static_cast<size_t>(value.id); }
};
