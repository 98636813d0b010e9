// The classic engine as a component of the module's object-oriented engines: its exported
// functions bound into one VEK_functions table from the module that holds this code (the same
// library, found from an address inside it, never by a name through the loader's search path),
// the callbacks the module hands its own engine, and the manager that loads the engine's files
// (Latin dictionary, lexicon engine and one lexicon, optionally the Asian and recurrent-network
// sub-engines) once and shares them through a common::VEKRessources holder.
#pragma once

#include "result/vek_functions.h"
#include "result/vek_ressources.h"
#include "text/ResourcesManager.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace boost_extended
{

// UTF-8 of each character's low 16 bits (one to three bytes); a unit of 0 adds nothing.
std::string encode_utf8(const std::wstring& text);

} // namespace boost_extended

namespace ocr
{

class SameProba;

// File and status callbacks handed to the engine. The error callback's context is a std::string
// that each report replaces; every report leaves a non-empty text there.
void* open_for_vek(const char* path);
int close_for_vek(void* stream);
int read_for_vek(void* stream, void* buffer, int count);
int errfnct_for_vek(void* context, int owner, int severity, int code);
int advance_for_vek(void* context, int phase, int current, int total);

// The file name the binding messages give for the module.
extern const char* const kVekModuleName;

// Looks one exported name up; null when it is not there.
using VekSymbolResolver = std::function<void*(const char* name)>;

// Fills a fresh table by looking every name of the table up with `resolve`; names not found stay
// null. Nothing is checked here: callers require the entries they call (require_vek_function).
VEK_functions bind_vek_functions(const VekSymbolResolver& resolve);
// The exports of the module this code is linked into, looked up in that module's own handle
// (the handle is taken once per process, under a lock). Throws a KitError when the module cannot
// be identified.
VekSymbolResolver own_module_resolver();
// Throws "error while loading vek, could not find function NAME in MODULE" when entry is null.
void require_vek_function(const void* entry, const char* name);

// Finds `file` in [first, last) (the file itself when absolute), made absolute; throws a KitError.
boost::filesystem::path find_resource(
    const boost::filesystem::path& file, const boost::filesystem::path* first, const boost::filesystem::path* last);

// Loads the classic engine's resources once and hands out shares of them.
class VEKRessourceManager : public common::RessourcesManager
{
public:
    VEKRessourceManager(
        bool load_english_decision = false, bool load_roviv_engine = false, bool load_asian_engine = false);
    ~VEKRessourceManager() override;
    std::string name() const override { return "VEKRessourceManager"; }

    boost::shared_ptr<common::VEKRessources> get_or_create_resources(const boost::filesystem::path* first,
        const boost::filesystem::path* last, const boost::filesystem::path& asian_engine,
        const boost::filesystem::path& roviv_engine);
    // Loads everything anew; on failure the previous resources stay and whatever this call loaded
    // is released.
    void init_vek_resources(const boost::filesystem::path* first, const boost::filesystem::path* last,
        const boost::filesystem::path& asian_engine, const boost::filesystem::path& roviv_engine);
    boost::shared_ptr<SameProba> get_or_create_same_proba(const boost::filesystem::path& file);
    // Shares a holder loaded elsewhere (its handles stay owned by that holder alone).
    void set_resources(const boost::shared_ptr<common::VEKRessources>& resources);
    const boost::shared_ptr<common::VEKRessources>& get_resources() const { return resources; }

    // The resolver of the table; the module's own exports unless a test sets another.
    VekSymbolResolver resolver;

private:
    boost::shared_ptr<common::VEKRessources> resources;
    boost::shared_ptr<SameProba> same_proba;
    bool load_english_decision;
    bool load_asian_engine;
    bool load_roviv_engine;
};

// The classic-engine resources of a renormalized engine (never the Asian engine) and the
// resources manager of its second recognizer.
class RenormalizedVEKRessourceManager : public VEKRessourceManager
{
public:
    RenormalizedVEKRessourceManager(bool load_english_decision, bool load_roviv_engine,
        const boost::shared_ptr<common::RessourcesManager>& sub_resources_manager)
        : VEKRessourceManager(load_english_decision, load_roviv_engine, false)
        , sub_resources_manager(sub_resources_manager)
    {
    }
    ~RenormalizedVEKRessourceManager() override { sub_resources_manager.reset(); }
    std::string name() const override { return "RenormalizedVEKRessourceManager"; }

    boost::shared_ptr<common::RessourcesManager> sub_resources_manager;
};

// What the loading steps of both managers share: the Latin dictionary and one lexicon with the
// process-wide lexicon engine, plus the optional sub-engines. Releases what it loaded on failure.
struct VekLoadRequest {
    std::string lexicon_file = "nop.zlex";
    bool load_asian_engine = false;
    bool load_roviv_engine = false;
    boost::filesystem::path asian_engine;
    boost::filesystem::path roviv_engine;
    // Names the table must hold, checked right after binding.
    std::vector<const char*> required;
};
boost::shared_ptr<common::VEKRessources> load_vek_resources(const VekSymbolResolver& resolve,
    const boost::filesystem::path* first, const boost::filesystem::path* last, const VekLoadRequest& request,
    bool english_slot);

} // namespace ocr
