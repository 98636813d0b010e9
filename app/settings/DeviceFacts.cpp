#include "settings/DeviceFacts.h"

namespace settings {

DeviceFacts& deviceFacts()
{
    static DeviceFacts facts;
    return facts;
}

std::vector<DeviceRow> deviceRows(DeviceList list)
{
    const auto& facts = deviceFacts();
    return facts.rows ? facts.rows(list) : std::vector<DeviceRow>{};
}

} // namespace settings
