// The profile NTKIT.INI: [APPLICATION] sections of KEY=value lines, shared
// by telnet and ftp. Section and key names match without regard to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ntk {

// Value of key in application of the profile file at path; copies at most
// size-1 bytes plus NUL into out. Returns the length copied, or -1 when the
// file, section or key is missing.
int profile_read(const std::string& path, std::string_view application, std::string_view key,
                 char* out, size_t size);

// The lookup itself over the text of a profile (CR before LF is ignored;
// lines starting with ';' or '#' are comments; the first match wins).
std::optional<std::string> profile_lookup(std::string_view text, std::string_view application,
                                          std::string_view key);

// The same from NTKIT.INI in the ETC directory.
int profile_read_etc(std::string_view application, std::string_view key, char* out, size_t size);

}  // namespace ntk
