// Command mode: prompt, line editor and the table-driven interpreter.
#pragma once

// Returns 0 (back to the session), 0x2000 (a connection was opened) or
// another handler result. With hostGiven set it only runs open.
int command_loop(int hostGiven);
