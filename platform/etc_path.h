// Where configuration and database files live. With ETC set, file X is
// $ETC/X, matched exactly first and then without regard to letter case.
// With ETC unset, files that have a Linux system counterpart of the same
// grammar map to it (hosts, networks, protocol, services, resolv), netrc to
// $HOME/.netrc, and the suite's own files to /etc/ntkit/. Nothing else in
// the tree builds these paths.
#pragma once

#include <string>
#include <string_view>

namespace ntk {

// Full path of configuration file `name` (e.g. "hosts", "NTKIT.INI",
// "socks.cfg"). Empty when ETC is unset and the file has no default.
// Reads ETC with secure_getenv.
std::string etc_path(std::string_view name);

// Path of `name` under dir: the exact name when it exists, else the first
// entry that matches without regard to case, else dir/name. A name with
// '/' is matched component by component.
std::string path_nocase(const std::string& dir, std::string_view name);

// The ETC directory itself ($ETC, else /etc/ntkit); never empty.
std::string etc_dir();

}  // namespace ntk
