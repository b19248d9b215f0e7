// The framed message box of fatal errors, questions and notices.
#pragma once

// endProgram 1: the program ends (status -1) after the key. promptMode 0
// "Hit any key to exit ", 1 yes/no (N ends the program), other: no prompt.
void message_box(const char* text, int endProgram, int promptMode);

// Text of the box that is ending the program ("" before one does).
const char* message_box_ending_text();
