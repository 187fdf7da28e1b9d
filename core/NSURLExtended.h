// Comparison of addresses that treats the letter case of scheme and host as
// irrelevant, as address rules do, and everything else exactly.
#pragma once

#include <string_view>

namespace NSURLExtended {

// YES when the texts are equal; otherwise YES only when scheme and host are equal
// ignoring case and path, port and query are equal exactly. A component missing
// from both counts as equal, missing from one as different. A text that is not an
// address equals only itself.
bool isEquivalent(std::string_view a, std::string_view b);

}  // namespace NSURLExtended
