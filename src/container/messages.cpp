// PLACEHOLDER: to be implemented.
#include "messages.h"
// A plain string rather than a catalogue text, so it can be shown without anything being unpacked
// first.
const char kCaption[] = "Ambrel Self-Extractor";
const char kHeaderCorruptText[] = "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kNoMemoryForResources[] = "no memory for resources";
const char kNotEnoughMemory[] = "not enough memory";
const char kUnsupportedFolderText[] = "The selected folder contains unsupported\ncharacters, please choose a different folder.";
// Takes two strings, each put in place of one "%s" in order.
const char kTitlePattern[] = "%s - %s";
const char kInfoSwitch[] = "-info";
// Starts null, as the catalogue is before UnpackMessageTable runs.
u8* MessageTable;
void UnpackMessageTable() {}
const char* MessageText(MsgId id) { return ""; }
void UnpackPasswordTemplate(u8* dest) {}
