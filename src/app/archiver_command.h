// The command line that hands the self-extractor to the registered archiver;
// portable so that native tests cover its bounds.
#pragma once

#include "../rt/rt.h"

const u32 kArchiverCommandSize = 264;   // the command buffer: kPathSize rounded up to a multiple of 4
const u32 kArchiverRegistryLimit = 261; // the most the registry read may fill

// Turns the registered open command in command (kArchiverCommandSize bytes)
// into the program part, one blank and archivePath in double quotes; with
// zipVolume the three characters before the closing quote become "zip".
// False, with command left unusable, when the result would not fit.
bool BuildArchiverCommand(char* command, const char* archivePath, bool zipVolume);
