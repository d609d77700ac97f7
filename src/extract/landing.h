// The run's landing: a run changes the target folder whole or not at all.
//
// Every file entry is written under a temporary name and checked as it is
// met (entry.cpp), but none takes its real name until every entry of the
// run has been written and checked: CommitEntry only lists it here.  Then
// LandPendingEntries gives all of them their names in one pass.  A file
// that had an entry's name is set aside first (its temporary name with the
// last letter changed, ".tmq") and deleted only after the whole pass
// succeeded; a step that fails undoes every step before it, so the folder
// is as it was.  A run that ends any other way (a failure, an abort)
// removes the temporary files and the folders it made that are empty again
// (DiscardLanding).
//
// A file built with SFXF_LAND_EACH lands each entry as soon as it is
// checked instead (PlatReplaceFile), as older stubs did; the run still
// lists what it wrote, so that in either mode it knows the files it wrote.
//
// The list grows by need in blocks from the platform's heap: it holds one
// record of two paths per file entry (a few hundred bytes for usual paths,
// a block of its own for a record longer than a block), so tens of
// thousands of entries take a few megabytes, and nothing is ever read or
// written past a block.  A hash table over the names, compared as
// Windows compares them (FoldEntryName), finds the file this run already
// wrote under a name in constant time.
#pragma once

#include "../rt/rt.h"

// Frees the list and forgets the folders made: each run starts with it, and
// the run's landing ends with it.  Never unwinds.
void ResetLanding();
// True when the run lands its entries in one pass at the end (the default;
// SFXF_LAND_EACH turns it off).
bool LandingAtEnd();
// Lists a file entry that is written and checked: tempPath (closed) is to
// take the name finalPath.
// With landed set, finalPath already has its name (SFXF_LAND_EACH) and the
// record only remembers it.  May unwind (message 64 when no memory is left).
void ListWrittenFile(const char* tempPath, const char* finalPath, bool landed);
// True when this run already wrote (or is to land) a file whose name is the
// name path on Windows; forgetIt drops that file: its temporary file is
// deleted, so that a later entry may take the name.  Never unwinds.
bool RunWroteFile(const char* path, bool forgetIt);
// Notes a folder that the run made, so that a failure removes it again
// when it is empty.  May unwind (message 64).
void NoteFolderMade(const char* path);
// The pass of renames.  True when every listed file has its name and what
// had those names before is deleted; false when a step failed: every step
// before it is undone and *failedPath names the entry that could not take
// its name.  The temporary files stay for DiscardLanding.  Never unwinds.
bool LandPendingEntries(const char** failedPath);
// After a run that did not land: removes every temporary file still
// listed, then every folder the run made, deepest first, that is empty.
// Never unwinds.
void DiscardLanding();
// The number of files listed and not forgotten (tests).
u32 PendingFileCount();
