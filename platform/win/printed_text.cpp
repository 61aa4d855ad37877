#include "library_watch.h"

// On Windows a library ends the process through the system (ExitProcess,
// TerminateProcess), never around it, and what the C runtime's streams hold
// then is the fault handlers' business (library_faults.cpp): a write per
// call would cost a listing a write per entry under Wine.
void WriteOutPrintedText(void) {}
