// Commands whose machinery (second connection, macros, name mapping) is
// not part of this program yet. They answer and change nothing.
#include <cstdio>

#include "ftp/ftp_var.h"

namespace {
void not_yet(const char* what) {
    std::printf("%s: not available in this version.\n", what);
    code = -1;
}
}  // namespace

void doproxy(int, char* argv[]) { not_yet(argv[0]); }
void domacro(int, char* argv[]) { not_yet(argv[0]); }
void macdef(int, char* argv[]) { not_yet(argv[0]); }
void setnmap(int, char* argv[]) { not_yet(argv[0]); }
void setntrans(int, char* argv[]) { not_yet(argv[0]); }
