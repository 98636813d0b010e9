// Root of the resource holders that engines load once and share between their clones.
#pragma once

#include <string>

namespace common {

class RessourcesManager {
public:
    virtual ~RessourcesManager() = default;
    virtual std::string name() const { return "RessourcesManager"; }
};

} // namespace common
