// Entry extraction: output paths, folders, the overwrite question, the output
// file, the data and its CRC-32 check.
#pragma once

#include "../platform/platform.h"

const u32 kEntryPathSize = 264;
const u32 kMaxEntryName = 200;

#pragma pack(push, 1)
struct LocalHeaderRecord {
  u16 VersionNeeded;
  u16 Flags;
  u16 Method;
  u16 DosTime;
  u16 DosDate;
  u32 Crc32;
  u32 CompressedSize;
  u32 UncompressedSize;
  u16 NameLength;
  u16 ExtraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeaderRecord) == 26, "local header is 26 bytes");

struct EntryState {
  LocalHeaderRecord LocalHeader;
  u32 EntryHasDescriptor;
  char EntryPath[kEntryPathSize];
  char CurrentFileName[kEntryPathSize];
};
extern EntryState Entry;

void BuildOutputPath();
void CreateFolders();
bool DriveIsValid(const char* path);
bool ConfirmOverwrite();
void CreateOutputFile();
void ExtractEntry();
void SetOutputFileTime();
void FormatStatusText(char* buffer, u32 size);
void ShowStatusText();
