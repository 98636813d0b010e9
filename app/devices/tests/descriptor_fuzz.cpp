// USB descriptors come from the device: any bytes must give a tree without reading past them.
#include "devices/UsbDescriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    devices::DescriptorNode tree = devices::parseUsbDescriptors(data, size);
    (void)tree.findNode("Configuration Descriptor");
    return 0;
}
