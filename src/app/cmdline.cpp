// PLACEHOLDER: to be implemented.
#include "cmdline.h"
char* CommandTailOf(char* commandLine) { return commandLine; }
bool HasInfoSwitch(const char* tail) { return false; }
void ParseCommandLine(char* tail) {}
