#pragma once

#include "app/models/vault_item.h"

#include <string>
#include <vector>

namespace vesk {

// The hosts a search text finds, in the order given: with the text trimmed and in lower case
// (empty: every host), those whose name, hostname or username, or one of whose tags, contains
// it. Notes are not searched. The answer points into hosts.
std::vector<const VaultItem*> matchingHosts(const std::vector<VaultItem>& hosts,
                                     const std::string& searchText);

} // namespace vesk
