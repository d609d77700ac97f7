// The run's landing list and its pass of renames; see landing.h.
//
// Records live in blocks of kLandingBlockSize bytes from PlatAlloc, chained
// so that they are freed together; a record never moves, so the lists and
// the hash table point at records directly.  The files are kept in the
// order they were written (the pass lands them in that order), the folders
// in the reverse order of their making (so a folder comes before the one
// that holds it, and the removal of empty folders goes deepest first).
//
// The states of a file record, in the order the pass moves it through them:
//   kListed     written and checked under its temporary name
//   kSetAside   what had its name is now under the aside name
//   kMovedIn    it has its name (kSetAside may be set too)
//   kLanded     the pass succeeded (or it landed at once), nothing to undo
//   kForgotten  a later entry of the same name replaced it: passed over
#include "landing.h"

#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../platform/platform.h"
#include "entry.h"
#include "safety.h"

namespace {

const u32 kLandingBlockSize = 65536;
const u32 kFirstBucketCount = 256;   // a power of two; doubled as the list grows

enum : u8 { kListed = 0, kSetAside = 1, kMovedIn = 2, kLanded = 4, kForgotten = 8 };

struct LandingRecord {
  LandingRecord* Next;          // the next file (or folder) of its list
  LandingRecord* NextInBucket;  // the next file of its hash bucket
  u32 Hash;                     // of the folded final name
  u32 FinalAt;                  // where the final path starts in Paths (a long temporary path passes 65,535)
  u8 State;
  char Paths[];                  // temporary path, final path, each terminated (the record is allocated with their room)
};

struct LandingBlock {
  LandingBlock* Next;
  u32 Used;
  // The records follow the header up to kLandingBlockSize.
};

struct LandingState {
  LandingBlock* Blocks;   // the newest block first
  LandingRecord* Files;   // in the order written
  LandingRecord* LastFile;
  LandingRecord* Folders; // the newest first
  LandingRecord** Buckets;
  u32 BucketCount;        // 0 until the first file
  u32 FileCount;          // files listed and not forgotten
} Landing;

// Work areas for one path each, kept out of the stack (a path may take
// tens of kilobytes): the name being looked up folded, a listed name
// folded to compare with it, and an aside path.
struct LandingWork {
  char Folded[kTempPathSize];
  char Other[kTempPathSize];
  char Aside[kTempPathSize];
} LandingPaths;

const u32 kBlockHeader = (sizeof(LandingBlock) + 7) & ~7u;
const u32 kRecordHeader = __builtin_offsetof(LandingRecord, Paths);

[[noreturn]] void ReportNoMemory(u32 bytes) {
  ShowErrorAndAbort(FormatBoxText(MessageText(MSG_NO_MEMORY_FOR_ENTRY), Entry.CurrentFileName, (bytes + 1023) >> 10));
}

void* AllocateOrFail(u32 bytes) {
  void* memory = PlatAlloc(bytes);
  if (!memory) ReportNoMemory(bytes);
  return memory;
}

// A record with room for its paths, from the newest block or a new one.
LandingRecord* NewRecord(u32 pathBytes) {
  u32 size = (kRecordHeader + pathBytes + 7) & ~7u;
  LandingBlock* block = Landing.Blocks;
  if (!block || block->Used + size > kLandingBlockSize) {
    // A record of long paths gets a block of its own size.
    u32 blockSize = kBlockHeader + size > kLandingBlockSize ? kBlockHeader + size : kLandingBlockSize;
    block = (LandingBlock*)AllocateOrFail(blockSize);
    block->Next = Landing.Blocks;
    block->Used = kBlockHeader;
    Landing.Blocks = block;
  }
  LandingRecord* record = (LandingRecord*)((u8*)block + block->Used);
  block->Used += size;
  return record;
}

const char* FinalPath(const LandingRecord* r) { return r->Paths + r->FinalAt; }

// r's temporary path with its last letter changed: where what had the
// entry's name waits until the pass is over.  In LandingPaths.Aside.
const char* AsidePath(const LandingRecord* r) {
  StrCopy(LandingPaths.Aside, kTempPathSize, r->Paths);
  u32 n = StrLen(LandingPaths.Aside);
  if (n) LandingPaths.Aside[n - 1] ^= 1;
  return LandingPaths.Aside;
}

// The name as Windows compares it (FoldEntryName); a path that cannot be
// folded is compared as it is.  Folding keeps the path's length, so every
// path of a record fits.
void FoldPath(const char* path, char* folded) {
  if (!FoldEntryName(path, folded, kTempPathSize)) StrCopy(folded, kTempPathSize, path);
}

u32 HashText(const char* text) {
  u32 hash = 2166136261u;   // FNV-1a
  for (const u8* p = (const u8*)text; *p; p++) hash = (hash ^ *p) * 16777619u;
  return hash;
}

void PutInBucket(LandingRecord* r) {
  LandingRecord** bucket = &Landing.Buckets[r->Hash & (Landing.BucketCount - 1)];
  r->NextInBucket = *bucket;
  *bucket = r;
}

// Doubles the hash table when it holds as many files as buckets, and puts
// every file listed into the new one; false when it stayed as it was.
bool GrowBuckets() {
  if (Landing.FileCount < Landing.BucketCount) return false;
  u32 count = Landing.BucketCount ? Landing.BucketCount * 2 : kFirstBucketCount;
  LandingRecord** buckets = (LandingRecord**)AllocateOrFail(count * (u32)sizeof(LandingRecord*));
  if (Landing.Buckets) PlatFree(Landing.Buckets);
  Landing.Buckets = buckets;
  Landing.BucketCount = count;
  for (LandingRecord* r = Landing.Files; r; r = r->Next)
    if (!(r->State & kForgotten)) PutInBucket(r);
  return true;
}

// The file of this run whose name is folded, or null.
LandingRecord* FindFile(const char* folded, u32 hash) {
  if (!Landing.BucketCount) return nullptr;
  for (LandingRecord* r = Landing.Buckets[hash & (Landing.BucketCount - 1)]; r; r = r->NextInBucket) {
    if (r->Hash != hash || (r->State & kForgotten)) continue;
    FoldPath(FinalPath(r), LandingPaths.Other);
    const char* other = LandingPaths.Other;
    if (StrLen(other) == StrLen(folded) && memcmp(other, folded, StrLen(folded)) == 0) return r;
  }
  return nullptr;
}

// Undoes the steps the pass made for r: its file back under the temporary
// name, what had the name back under it.
void UndoLanding(LandingRecord* r) {
  if (r->State & kMovedIn) PlatMoveFile(FinalPath(r), r->Paths);
  if (r->State & kSetAside) PlatMoveFile(AsidePath(r), FinalPath(r));
  r->State = kListed;
}

// Lands r: true when it has its name.  Nothing changes when it fails at
// its first step; after the second, UndoLanding puts it back.
bool LandFile(LandingRecord* r) {
  const char* finalPath = FinalPath(r);
  u32 kind = PlatPathKind(finalPath);
  // A folder or a read-only file is never replaced.
  if (kind == kPathFolder || kind == kPathReadOnlyFile) return false;
  if (kind == kPathFile) {
    if (!PlatMoveFile(finalPath, AsidePath(r))) return false;
    r->State = kSetAside;
  }
  if (!PlatMoveFile(r->Paths, finalPath)) return false;
  r->State |= kMovedIn;
  return true;
}

}  // namespace

void ResetLanding() {
  while (Landing.Blocks) {
    LandingBlock* next = Landing.Blocks->Next;
    PlatFree(Landing.Blocks);
    Landing.Blocks = next;
  }
  if (Landing.Buckets) PlatFree(Landing.Buckets);
  Landing = LandingState();
}

bool LandingAtEnd() { return !HasFlag(SFXF_LAND_EACH); }

void ListWrittenFile(const char* tempPath, const char* finalPath, bool landed) {
  FoldPath(finalPath, LandingPaths.Folded);
  u32 tempBytes = StrLen(tempPath) + 1, finalBytes = StrLen(finalPath) + 1;
  LandingRecord* r = NewRecord(tempBytes + finalBytes);
  memcpy(r->Paths, tempPath, tempBytes);
  memcpy(r->Paths + tempBytes, finalPath, finalBytes);
  r->FinalAt = tempBytes;
  r->State = landed ? kLanded : kListed;
  r->Hash = HashText(LandingPaths.Folded);
  r->Next = nullptr;
  if (Landing.LastFile) Landing.LastFile->Next = r;
  else Landing.Files = r;
  Landing.LastFile = r;
  Landing.FileCount++;
  if (!GrowBuckets()) PutInBucket(r);
}

bool RunWroteFile(const char* path, bool forgetIt) {
  FoldPath(path, LandingPaths.Folded);
  LandingRecord* r = FindFile(LandingPaths.Folded, HashText(LandingPaths.Folded));
  if (!r || !forgetIt) return r != nullptr;
  if (r->State == kListed) PlatDeleteFile(r->Paths);
  r->State = kForgotten;
  Landing.FileCount--;
  return true;
}

void NoteFolderMade(const char* path) {
  u32 bytes = StrLen(path) + 1;
  LandingRecord* r = NewRecord(bytes);
  memcpy(r->Paths, path, bytes);
  r->Next = Landing.Folders;
  Landing.Folders = r;
}

bool LandPendingEntries(const char** failedPath) {
  LandingRecord* failed = nullptr;
  for (LandingRecord* r = Landing.Files; r && !failed; r = r->Next)
    if (r->State == kListed && !LandFile(r)) failed = r;
  if (failed) {
    *failedPath = FinalPath(failed);
    for (LandingRecord* r = Landing.Files;; r = r->Next) {
      if (r->State & (kSetAside | kMovedIn)) UndoLanding(r);
      if (r == failed) break;
    }
    return false;
  }
  // Every file has its name: what had the names before goes now.
  for (LandingRecord* r = Landing.Files; r; r = r->Next) {
    if (r->State & kSetAside) PlatDeleteFile(AsidePath(r));
    if (r->State & kMovedIn) r->State = kLanded;
  }
  return true;
}

void DiscardLanding() {
  for (LandingRecord* r = Landing.Files; r; r = r->Next) {
    if (r->State != kListed) continue;
    PlatDeleteFile(r->Paths);
    r->State = kForgotten;
  }
  // Only a folder that is empty goes: RemoveDirectory refuses any other.
  for (LandingRecord* r = Landing.Folders; r; r = r->Next) {
    PlatRemoveFolder(r->Paths);
  }
  Landing.Folders = nullptr;
}

u32 PendingFileCount() {
  u32 n = 0;
  for (LandingRecord* r = Landing.Files; r; r = r->Next)
    if (r->State == kListed) n++;
  return n;
}
