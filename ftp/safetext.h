// The terminal-safe filter is shared with the resolver's rexec, which shows
// a server's error line through it too.
#pragma once

#include "platform/safetext.h"
