// The one thing the program needs of a terminal.
#ifndef MURVELIN_TERM_H
#define MURVELIN_TERM_H

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing when it is a pipe or a file.
void clear_screen();

#endif
