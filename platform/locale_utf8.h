// Whether the user's locale writes text in UTF-8, as the environment
// names it (LC_ALL, then LC_CTYPE, then LANG), without setlocale.
#pragma once

namespace ntk {

bool locale_is_utf8();

}  // namespace ntk
