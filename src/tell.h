// Messages on standard error: the causes and warnings that the console text
// on standard output leaves out.
#ifndef MURVELIN_TELL_H
#define MURVELIN_TELL_H

// Writes before, the name (a file name is data, printed as it is; nullptr
// for none) and after to standard error. Standard output is flushed first,
// so that both streams sent to one file keep the order of the run.
void tell(const char *before, const char *name, const char *after);

// "\nWHAT NAME: CAUSE\n", the cause of errno value err in German.
void tell_cause(const char *what, const char *name, int err);

// The German text for the causes a user meets when opening a file; the
// system's own text for any other.
const char *cause_text(int err);

#endif
