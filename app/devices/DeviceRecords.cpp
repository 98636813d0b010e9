#include "devices/DeviceRecords.h"

namespace devices {

std::string displayName(size_t position, const std::string& name)
{
    return std::to_string(position) + ": " + name;
}

std::string fourCCText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

} // namespace devices
