// Lexicon files parsed once a process. Every engine and reader of a process opens its languages'
// lexicons itself, often the same file several times; the loads of one file (one absolute path,
// the same file on disk, unchanged since) are handed the one lexicon parsed first, counted, and
// freed with its last holder.
//
// Thread contract: a loaded lexicon is read-only, so its holders query it from any thread
// without a lock. The table of loaded files is process-wide and guarded by one mutex, held only
// to look up, count and insert, never while a file is read or parsed: two threads opening one
// new file at once both parse it and the later one takes the lexicon the first kept, so no
// thread ever waits on another's parse.
#pragma once

#include "lex_rules.h"

#include <string>

namespace DictionaryQuery
{

// The lexicon of the file at `path` (type: DictionaryRules::DictionaryWith[out]Leaves), parsed
// unless that file is loaded already, with one more holder. Raises the reader's failures.
DictionaryRules* openSharedLexicon(const std::string& path, int type);

// One holder less of a lexicon of openSharedLexicon, freed with its last holder; false, and
// nothing done, for a lexicon that did not come from it.
bool releaseSharedLexicon(DictionaryRules* lexicon);

} // namespace DictionaryQuery
