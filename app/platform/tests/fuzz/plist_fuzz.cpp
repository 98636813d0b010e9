// Property lists come from the user's folders and from other programs: any bytes must read as
// a tree or give an error, and a tree that was read must write and read back.
#include "platform/PropertyList.h"
#include "MemoryFile.h"

#include <cstdint>
#include <string>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::parsePropertyList(bytes);
    if (auto* root = std::get_if<platform::PValue>(&parsed)) {
        auto again = platform::parsePropertyList(platform::toXml(*root));
        if (!std::holds_alternative<platform::PValue>(again))
            __builtin_trap(); // our own XML of a tree we read must read back
    }
    // What a damaged list still holds must itself be a tree that writes and reads back.
    if (auto kept = platform::salvagePropertyList(bytes)) {
        if (!kept->isDict() && !kept->isArray())
            __builtin_trap();
        if (!std::holds_alternative<platform::PValue>(platform::parsePropertyList(platform::toXml(*kept))))
            __builtin_trap();
    }
    MemoryFile file(data, size);
    if (file.ok()) {
        auto read = platform::readPropertyList(file.path());
        if (std::holds_alternative<platform::PValue>(read) != std::holds_alternative<platform::PValue>(parsed))
            __builtin_trap(); // the file reader and the text parser must agree
    }
    return 0;
}
