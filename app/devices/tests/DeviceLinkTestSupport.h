// The device link's configuration in tests: kept for a test's scope, and pointed at a simulated
// camera on loopback.
#pragma once

#include "../../platform/tests/CamsimProcess.h"
#include "devices/DeviceConfig.h"

// The configuration as it was before the test, put back at the end of the scope.
class DeviceLinkConfigGuard {
public:
    DeviceLinkConfigGuard() : saved_(devices::deviceLinkConfig()) {}
    ~DeviceLinkConfigGuard() { devices::setDeviceLinkConfig(saved_); }
    DeviceLinkConfigGuard(const DeviceLinkConfigGuard&) = delete;
    DeviceLinkConfigGuard& operator=(const DeviceLinkConfigGuard&) = delete;

private:
    devices::DeviceLinkConfig saved_;
};

// The current configuration with discovery and HTTP sent to the simulated camera on 127.0.0.1.
inline devices::DeviceLinkConfig loopbackConfig(const CamsimProcess& cam)
{
    devices::DeviceLinkConfig c = devices::deviceLinkConfig();
    c.broadcastAddresses = {"127.0.0.1"};
    c.discoveryPort = uint16_t(cam.discoveryPort());
    c.discoveryLocalPort = 0;
    c.httpPort = uint16_t(cam.httpPort());
    return c;
}
