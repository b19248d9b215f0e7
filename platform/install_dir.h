// Directories of the installed tree (configuration, modules), found relative
// to the installed program or library that asks, so that a tree installed
// under any prefix finds its own files; the configured absolute directory
// when the code does not run from an installed tree.
#pragma once

#include <string>

namespace ntk {

// The suite's configuration directory: <prefix>/etc/ntkit (/etc/ntkit for
// the /usr prefix) of the tree this code was installed in.
const std::string& installed_suite_dir();

// The directory of loadable modules: <libdir>/ntkit/modules.
const std::string& installed_module_dir();

// The suite's shared data: <datadir>/ntkit (the sample ETC directory and
// the conversion tables under etc/).
const std::string& installed_data_dir();

}  // namespace ntk
