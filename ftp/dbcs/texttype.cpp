// The two ftp globals the conversion set-up reads, in an object of their
// own: the ftp program defines them with its other globals, and then this
// member of the archive is never linked; the library's tests use it.
#include "ftp/dbcs/dbcs.h"

int texttype = TT_NONE;
int htable = 1;
