// What went wrong on the page road, as the reader tells its user: the fault says whose it is (the
// usage, the picture, the resources, the recognition), the text what.
#pragma once

#include "base/basic_exception.h"

#include <string>

namespace road {

enum class Fault { Usage, Picture, Resources, Recognition };

class RoadError : public common::KitError {
public:
    RoadError(Fault fault, std::string text) : common::KitError(std::move(text)), fault_(fault) {}
    ~RoadError() override;
    Fault fault() const noexcept { return fault_; }

private:
    Fault fault_;
};

} // namespace road
