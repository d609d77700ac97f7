// PLACEHOLDER: to be implemented.
#include "spanned.h"
SpanState Span = {1};
void RequestDisk(u16 wanted, bool exeNames) {}
u16 ReadSetLabelNumber(const char* drive) { return kNoSetLabel; }
// Answers every question with false, as if Cancel were chosen, and shows nothing.
bool AskOkCancel(const char* text) { return false; }
