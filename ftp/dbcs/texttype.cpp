// The two ftp globals the conversion set-up reads: defined here once, for
// the ftp program and for the converters' own tests alike.
#include "ftp/dbcs/dbcs.h"

int texttype = TT_NONE;
int htable = 1;
