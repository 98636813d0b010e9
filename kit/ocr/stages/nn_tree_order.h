// The order of a decoded prototype tree's entries within each node.
#pragma once

#include "nn_dictionary.h"

#include <memory>

// The tree's entries with, in each node, those below `heavyBelow` first (their order otherwise
// kept). The search subtracts a node's costs from what remains and passes the node over once
// nothing remains; with no cost below zero that happens exactly when the node's whole sum is
// too large, in whatever order its costs come, and a node kept has the same sum. The order
// only decides how soon a node that fails is known to: the entries that can cost most go first.
// Null when the tree cannot be copied.
std::shared_ptr<const stt_tree_entries> nn_tree_heavy_first(const stt_tree_entries& decoded, int heavyBelow);
