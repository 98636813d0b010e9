#include "core/SettingsTemplate.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// plistutil (libplist's own tool) reads the shipped file and converts it to binary; our reader
// reads that binary form back as the same tree.
TEST(SettingsPlistTool, PlistutilAcceptsTheShippedCopy)
{
    const auto out = std::filesystem::temp_directory_path() / ("settings-" + std::to_string(::getpid()) + ".bin");
    const std::string cmd = std::string(PLISTUTIL) + " -i '" + SOLVIK_SETTINGS_PLIST + "' -o '" + out.string() + "' -f bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto read = platform::readPropertyList(out);
    std::filesystem::remove(out);
    ASSERT_TRUE(std::holds_alternative<platform::PValue>(read));
    EXPECT_EQ(std::get<platform::PValue>(read), makeSettingsTemplate());
}

} // namespace
