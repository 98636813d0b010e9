// Pop-up rows shown in the collation of the user's locale: the first rows keep their place (an
// "Auto" row), the others follow by their shown names. The stored value stays the row's index.
#pragma once

#include <string>
#include <vector>

namespace settings {

// Row indexes in the order to show them; `localeName` as "de_DE" (empty: the user's locale).
std::vector<int> collatedRowOrder(const std::vector<std::string>& shownNames, size_t keepFirst = 1,
                                  const std::string& localeName = {});

} // namespace settings
