#include "base/resource_paths.h"
#include "base/basic_exception.h"
#include "base/Utf8.h"

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <mutex>

namespace fs = boost::filesystem;

namespace common {

namespace {

std::mutex& setting_mutex()
{
    static std::mutex m;
    return m;
}
fs::path& resource_folder_setting()
{
    static fs::path folder;
    return folder;
}

// Paths made absolute against the folder the process started in, not a later one.
const fs::path& initial_folder()
{
    static const fs::path folder = fs::initial_path();
    return folder;
}
[[maybe_unused]] const fs::path& initial_folder_at_load = initial_folder();

std::string utf8_of(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text)
        append_utf8(char32_t(wc), out);
    return out;
}

TestDatasStaticPath::Roots& roots(bool input)
{
    static std::mutex in_mutex, out_mutex;
    static std::unique_ptr<TestDatasStaticPath::Roots> in, out;
    std::lock_guard lock(input ? in_mutex : out_mutex);
    auto& map = input ? in : out;
    if (!map)
        map = std::make_unique<TestDatasStaticPath::Roots>();
    return *map;
}

fs::path registered(const std::string& project, bool input)
{
    auto& map = roots(input);
    auto it = map.find(project);
    if (it == map.end())
        throw common::KitError("The roor directory of the project " + project + " , has not been initialized");
    return it->second;
}

} // namespace

void set_resource_folder(const fs::path& folder)
{
    std::lock_guard lock(setting_mutex());
    resource_folder_setting() = folder;
}

fs::path get_resource_folder()
{
    std::lock_guard lock(setting_mutex());
    return resource_folder_setting();
}

fs::path get_installed_data_folder() { return fs::path(QUNE_INSTALLED_DATA_DIR); }

std::vector<fs::path> get_resource_roots()
{
    std::vector<fs::path> result;
    fs::path folder = get_resource_folder();
    if (!folder.empty())
        result.push_back(folder);
    result.push_back(get_installed_data_folder());
    return result;
}

void TestDatasStaticPath::init(const std::string& project, const fs::path& input_root, const fs::path& output_root)
{
    roots(true).emplace(project, input_root);
    roots(false).emplace(project, output_root.empty() ? input_root : output_root);
}

TestDatasStaticPath::Roots& TestDatasStaticPath::getRootsInput() { return roots(true); }
TestDatasStaticPath::Roots& TestDatasStaticPath::getRootsOutput() { return roots(false); }
fs::path TestDatasStaticPath::get_root_of(const std::string& project) { return registered(project, true); }
fs::path TestDatasStaticPath::get_test_datas(const std::string& project)
{
    return registered(project, true) / "test_datas";
}
fs::path TestDatasStaticPath::get_test_results(const std::string& project)
{
    return registered(project, false) / "test_results";
}

fs::path TestDatasStaticPath::get_resources(const std::string& project)
{
    const fs::path root = registered(project, true);
    if (fs::exists(root / (project + "_resources")))
        return root / (project + "_resources");
    if (fs::exists(root / "resources"))
        return root / "resources";
    throw common::KitError(
        "The resource directory of the project " + project + " was not found in location " + root.string());
}

fs::path search_file(const fs::path& file, std::vector<fs::path>::const_iterator first,
                     std::vector<fs::path>::const_iterator last, const char* extension)
{
    fs::path alternative;
    if (extension) {
        alternative = file;
        alternative.replace_extension(extension);
    }
    if (file.has_root_directory()) {
        if (fs::exists(file))
            return file;
        if (extension && fs::exists(alternative))
            return alternative;
    } else {
        for (auto it = first; it != last; ++it) {
            const fs::path folder = fs::absolute(*it, initial_folder());
            if (fs::exists(folder / file))
                return folder / file;
            if (extension && fs::exists(folder / alternative))
                return folder / alternative;
        }
    }
    std::string message = "error while searching for file in search path \nFile = " + file.string() + " search path = ";
    for (auto it = first; it != last; ++it)
        message += it->string() + " ";
    if (extension)
        message += "\nnote that the filename " + alternative.string() + " was also searched.";
    throw common::KitError(message);
}

fs::path get_compile_dir()
{
    for (const auto& root : get_resource_roots())
        if (fs::exists(root / "additional_resources"))
            return root;
    throw common::KitError("error in get_compile_dir, directory not found");
}

fs::path get_root_of_core_engine()
{
    for (const auto& root : get_resource_roots())
        if (fs::exists(root / "core-engine.root"))
            return root / "core-engine.root";
    throw common::KitError("error, could not find root of common");
}

fs::path get_root_of(const std::string& name)
{
    for (const auto& root : get_resource_roots())
        if (fs::exists(root / name))
            return root / name;
    throw common::KitError("error, could not find root of " + name);
}

fs::path get_unique_file_name(const fs::path& path)
{
    if (!fs::exists(path))
        return path;
    const fs::path parent = path.parent_path();
    const std::string stem = path.stem().string(), extension = path.extension().string();
    for (int n = 1; n <= 9999; ++n) {
        fs::path candidate = parent / (stem + "." + std::to_string(n) + extension);
        if (!fs::exists(candidate))
            return candidate;
    }
    throw common::KitError("could not uniquify " + path.string() + " too many files already");
}

std::string path_to_utf8_string(const fs::path& path) { return path.native(); }
fs::path string_to_path(const std::string& utf8) { return fs::path(utf8); }
fs::path string_to_path(const std::wstring& text) { return fs::path(utf8_of(text)); }

} // namespace common

namespace boost::iostreams {

namespace {
std::mutex& create_mutex()
{
    static std::mutex m;
    return m;
}
} // namespace

void recursive_create_dir(const fs::path& folder)
{
    if (folder.empty())
        return;
    const fs::path absolute = fs::absolute(folder, fs::initial_path());
    if (fs::exists(absolute))
        return;
    const fs::path parent = absolute.parent_path();
    if (parent == absolute || parent.empty())
        throw common::KitError("could not create: \"" + folder.string() + "\" root does not exist");
    if (!fs::exists(parent)) {
        try {
            recursive_create_dir(parent);
        } catch (const common::KitError& inner) {
            throw common::KitError("while creating: \"" + folder.string() + "\"\n" + inner.what());
        }
    }
    std::lock_guard lock(create_mutex());
    if (fs::exists(absolute))
        return;
    boost::system::error_code error;
    fs::create_directory(absolute, error);
    if (error && !fs::is_directory(absolute))
        throw common::KitError("error while creating directory " + absolute.string() + "\n" + error.message());
}

// Consumes the byte-order mark when the stream starts with it; otherwise puts back what it read.
static bool skip_mark(std::istream& in, const unsigned char* mark, int length)
{
    char read[3];
    int n = 0;
    for (; n < length; ++n) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            in.clear();
            break;
        }
        read[n] = char(c);
        if ((unsigned char)c != mark[n]) {
            ++n;
            break;
        }
    }
    if (n == length && (unsigned char)read[length - 1] == mark[length - 1])
        return true;
    while (n > 0)
        in.putback(read[--n]);
    return false;
}

bool skip_utf8_magic_tag(std::istream& in)
{
    static constexpr unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    return skip_mark(in, mark, 3);
}

bool skip_utf16_magic_tag(std::istream& in, bool little_endian)
{
    const unsigned char mark[2] = {little_endian ? (unsigned char)0xFF : (unsigned char)0xFE,
                                   little_endian ? (unsigned char)0xFE : (unsigned char)0xFF};
    return skip_mark(in, mark, 2);
}

void write_utf8_magic_tag(std::ostream& out) { out.write("\xEF\xBB\xBF", 3); }

} // namespace boost::iostreams
