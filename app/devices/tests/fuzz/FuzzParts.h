// Splits a fuzz input into fields at NUL bytes, the last field taking the rest, so that one
// input drives several text readers at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzzFields(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> fields(count);
    size_t field = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && field + 1 < count) {
            ++field;
            continue;
        }
        fields[field].push_back(char(data[i]));
    }
    return fields;
}
