// The document cameras with built-in support when attached over USB.
#pragma once

#include "devices/DeviceRecords.h"

#include <vector>

namespace devices {

// "UVC Camera VendorID_<dec> ProductID_<dec>"
std::string modelIdDecimal(uint16_t vendorId, uint16_t productId);
// "UVC Camera VendorID_<4 lower hex> ProductID_<4 lower hex>"
std::string modelIdHex(uint16_t vendorId, uint16_t productId);
// "<name>:<4 upper hex>:<4 upper hex>"
std::string audioModelId(const std::string& name, uint16_t vendorId, uint16_t productId);

// Fresh rows of the table, in table order, for the given vendor id.
std::vector<MyVideo2Ptr> supportedCameraRows(uint16_t vendorId);

// The first row whose name is contained in the device's name and whose decimal model
// identifier is contained in the device's model identifier; null when none.
MyVideo2Ptr matchSupportedCamera(const std::vector<MyVideo2Ptr>& rows, const std::string& deviceName,
                                 const std::string& deviceModelId);

} // namespace devices
