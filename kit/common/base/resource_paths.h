// How the kit finds its resource files and names its output files.
//
// Resources are looked up in two places only, in this order: the resource folder set by the
// host (set_resource_folder) and the installed data folder of the kit. Nothing is searched
// upward from the executable or in the current folder, so a file planted in a parent folder
// is never loaded.
#pragma once

#include <boost/filesystem/path.hpp>

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace common {

// The resource folder setting; empty until the host sets it.
void set_resource_folder(const boost::filesystem::path& folder);
boost::filesystem::path get_resource_folder();
// The data folder the kit is installed with.
boost::filesystem::path get_installed_data_folder();
// The folders searched for resources: the resource folder (when set), then the data folder.
std::vector<boost::filesystem::path> get_resource_roots();

class TestDatasStaticPath {
public:
    using Roots = std::map<std::string, boost::filesystem::path>;
    static void init(const std::string& project, const boost::filesystem::path& input_root,
                     const boost::filesystem::path& output_root);
    static Roots& getRootsInput();
    static Roots& getRootsOutput();
    static boost::filesystem::path get_root_of(const std::string& project);
    static boost::filesystem::path get_test_datas(const std::string& project);
    static boost::filesystem::path get_test_results(const std::string& project);
    static boost::filesystem::path get_resources(const std::string& project);
};

// The file itself when absolute, else the first of folder/file (or folder/alternative, the
// file with `extension` instead of its own) over the folders in order. Throws common::KitError.
boost::filesystem::path search_file(const boost::filesystem::path& file,
                                    std::vector<boost::filesystem::path>::const_iterator first,
                                    std::vector<boost::filesystem::path>::const_iterator last,
                                    const char* extension);
// The first resource root holding "additional_resources"; throws common::KitError when none does.
boost::filesystem::path get_compile_dir();
// The marker file "core-engine.root" of the first resource root holding it; throws common::KitError.
boost::filesystem::path get_root_of_core_engine();
// The named folder of the first resource root holding it; throws common::KitError.
boost::filesystem::path get_root_of(const std::string& name);
// The path itself when free, else stem.N.extension for the first free N from 1 to 9999.
boost::filesystem::path get_unique_file_name(const boost::filesystem::path& path);

std::string path_to_utf8_string(const boost::filesystem::path& path);
boost::filesystem::path string_to_path(const std::string& utf8);
boost::filesystem::path string_to_path(const std::wstring& text);

} // namespace common

namespace boost::iostreams {

void recursive_create_dir(const boost::filesystem::path& folder);
bool skip_utf8_magic_tag(std::istream& in);
bool skip_utf16_magic_tag(std::istream& in, bool little_endian);
void write_utf8_magic_tag(std::ostream& out);

} // namespace boost::iostreams
