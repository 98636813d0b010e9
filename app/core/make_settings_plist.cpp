// make_settings_plist OUTPUT: writes the program's copy of Settings.plist.
#include "core/SettingsTemplate.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_settings_plist OUTPUT.plist\n");
        return 2;
    }
    if (auto err = platform::writePropertyList(argv[1], makeSettingsTemplate())) {
        std::fprintf(stderr, "make_settings_plist: %s\n", err->message.c_str());
        return 1;
    }
    return 0;
}
