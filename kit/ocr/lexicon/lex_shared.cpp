// The process-wide table of loaded lexicon files (see lex_shared.h for the thread contract).
#include "lex_shared.h"

#include "lex_data.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace DictionaryQuery
{

namespace
{

// A file as it is on disk: where it is, which file it is, and marks that change with every
// write to it (a file rewritten or replaced under the same name is another lexicon).
struct FileKey {
    std::string absolutePath;
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modifiedNs, changedNs;
    int type;

    bool operator<(const FileKey& o) const
    {
        return std::tie(absolutePath, device, inode, size, modifiedNs, changedNs, type)
            < std::tie(o.absolutePath, o.device, o.inode, o.size, o.modifiedNs, o.changedNs, o.type);
    }
};

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileKey keyOf(FILE* file, const std::string& path, int type)
{
    struct stat st {
    };
    if (::fstat(fileno(file), &st) != 0)
        throw Commom::Exception("BinaryFileReader : file not found - " + path);
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return { resolved ? std::string(resolved.get()) : path, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
        nanoseconds(st.st_ctim), type };
}

struct Loaded {
    std::unique_ptr<DictionaryRules> lexicon;
    int holders = 0;
};

struct Table {
    std::mutex mutex;
    std::map<FileKey, Loaded> byFile;
    std::map<const DictionaryRules*, FileKey> byLexicon;
};

// Never destroyed: lexicons may be closed by other objects' destructors at process exit.
Table& table()
{
    static Table* const t = new Table;
    return *t;
}

} // namespace

DictionaryRules* openSharedLexicon(const std::string& path, int type)
{
    const auto file = openLexiconFile(path);
    FileKey key = keyOf(file.get(), path, type);
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (auto it = t.byFile.find(key); it != t.byFile.end()) {
            ++it->second.holders;
            return it->second.lexicon.get();
        }
    }
    // Read from the file that was identified, so that the key names what was parsed.
    const std::vector<uint8_t> image = readFileImage(file.get(), path);
    auto parsed
        = std::make_unique<DictionaryRules>(BinaryFileReader::fromFileImage(path, image.data(), image.size()), type);
    std::lock_guard<std::mutex> lock(t.mutex);
    auto [it, fresh] = t.byFile.try_emplace(key);
    if (fresh) {
        it->second.lexicon = std::move(parsed);
        t.byLexicon.emplace(it->second.lexicon.get(), std::move(key));
    }
    ++it->second.holders;
    return it->second.lexicon.get(); // a lexicon parsed twice at once is freed on leaving
}

bool releaseSharedLexicon(DictionaryRules* lexicon)
{
    std::unique_ptr<DictionaryRules> last;
    Table& t = table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto at = t.byLexicon.find(lexicon);
        if (at == t.byLexicon.end())
            return false;
        const auto it = t.byFile.find(at->second);
        if (--it->second.holders > 0)
            return true;
        last = std::move(it->second.lexicon);
        t.byFile.erase(it);
        t.byLexicon.erase(at);
    }
    return true; // the last holder's lexicon is freed here, outside the lock
}

} // namespace DictionaryQuery
