// Entry extraction: output paths, folders, the overwrite question, the output
// file, the data and its CRC-32 check.
#pragma once

#include "../container/format.h"
#include "../codec/zip_format.h"
#include "../platform/platform.h"

// A name or an output path: any path the system takes (kPathSize bytes of
// UTF-8) and any entry name (kMaxEntryName bytes), with the terminator.
const u32 kEntryPathSize = kPathSize > kMaxEntryName + 1 ? kPathSize : kMaxEntryName + 1;
// An entry's temporary file: its folder and a name of kTempNameLength
// characters ("~sfx" + 4 hex digits + ".tmp").
const u32 kTempNameLength = 12;
const u32 kTempPathSize = kEntryPathSize + kTempNameLength;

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
static_assert(sizeof(LocalHeaderRecord) == kLocalHeaderRest, "the local header behind its signature");

struct EntryState {
  LocalHeaderRecord LocalHeader;
  // The entry's sizes: the LocalHeader's, or the 64-bit values of its ZIP64
  // extra field where the LocalHeader holds 0xFFFFFFFF.
  u64 CompressedSize;
  u64 UncompressedSize;
  u32 EntryIsZip64;        // sizes came from a ZIP64 field; a descriptor has 8-byte sizes
  u32 EntryHasDescriptor;
  u32 Encrypted;           // the entry's data is encrypted (its flag, or an AES entry)
  // AES entries: the key strength (1 to 3 for 128, 192 or 256 bits) from
  // the AES extra field, 0 for every other entry, and the format's version.
  // The LocalHeader's Method then holds the real method.
  u32 AesStrength;
  u32 AesVersion;
  u64 EntryBytesLeft;      // stored bytes of the entry not yet read
  u64 EntryBytesOut;       // decoded bytes of the entry written so far
  u32 Crc;                 // the CRC-32 register over those bytes (crc32.h)
  u32 StreamDamaged;       // the codec stopped early, or its stream did not end at the data's end
  FileHandle OutputFile;   // kNoFile when closed
  // The entry's temporary file while it exists under that name; "" otherwise.
  char TempPath[kTempPathSize];
  u32 TempCounter;         // the next temporary name to try in this run
  char RawName[kEntryPathSize];     // the entry's name as the name rules left it
  // Where the entry goes: UnzipToFolder joined with RawName by
  // BuildOutputPath; empty in a test, which writes nothing.
  char OutputPath[kEntryPathSize];
  char CurrentFileName[kEntryPathSize];
  // A folder that this run has made or found, so every folder on its path
  // exists; empty at the start of a run.
  char KnownFolder[kEntryPathSize];
  // Where BuildOutputPath and CreateFolders put a path together.
  char PathWork[kEntryPathSize];
  // The model and window of the LZMA entry being decoded; null otherwise.
  void* CodecMemory;
  u32 SolidActive;         // the entry's output is a tar stream (solid.h)
};
extern EntryState Entry;

// --- entry_io.cpp: the entry's data through the codec's stream seam ---
// ReadEntryChunk and WriteEntryChunk (codec/streams.h) are defined there:
// reads stop at EntryBytesLeft, switch volumes of a spanned set and decrypt
// an Encrypted entry; writes count toward BytesWritten (the entry's
// output in whole steps of 2048 bytes), move the Meter, update the CRC-32
// and go through CheckWrite.

// The largest read of a spanned set's entry data.
const u32 kSpannedChunkSize = 8192;

// True when the entry's encryption header, read from the ArchiveFile, fits
// the run's Password: the 12-byte header of traditional encryption, or an
// AES entry's salt and verification value.  Leaves the keys ready for the
// data and EntryBytesLeft at the encrypted data alone.  May unwind (read
// error 14).
bool CheckEncryptionHeader();
// For an AES entry after its data: takes what the decoder left unread into
// the code, reads the stored authentication code behind the data and
// compares.  True when they match.  May unwind (read errors).
bool CheckAuthenticationCode();
// Writes decoded data to the OutputFile: CRC-32, the write, its check.  May unwind.
void WriteOutputData(const u8* data, u32 count);
// Checks a write of output data (message 35), then polls for an abort.  May unwind.
void CheckWrite(i32 result, i32 expected);
// Meter position for the bytes written so far: BytesWritten x 100 / total,
// cut to 16 bits; 0 when the total is 0.  Totals past 32 bits are scaled
// down together with the bytes written.
u16 MeterPosition();
// The same for a given count of bytes written.
u16 MeterPositionAt(u64 written);
// Closes the OutputFile when it is open; the one place that closes it.
void CloseOutputFile();
// Closes the OutputFile and removes the entry's temporary file, if any: an
// entry that did not pass leaves nothing, and what had its name before is
// untouched.  The run's landing calls it.  Never unwinds.
void DiscardOutputFile();

// --- entry.cpp ---
// Joins UnzipToFolder and RawName into OutputPath.  May unwind, before
// anything of the entry exists: message 67 for a path longer than the
// system takes (the temporary file's path beside it included), 41 for one
// its code page cannot hold (Windows 9x).
void BuildOutputPath();
// Makes every missing folder of OutputPath: the folders on the way to a
// file, and a folder entry's own folder too (its path ends in "\").  May
// unwind (messages 32 and 45).
void CreateFolders();
// Empties the entry state: no output file, no folder known.  Each run starts
// with it (the previous run closed its file at its landing).  Never unwinds.
void ResetEntryState();
// True when the entry may be written (answer Yes or Yes to All, or nothing
// to overwrite); false for No or No to All.  A "to all" answer stands for
// every later question of the run.  A name that this run wrote already is
// asked about like a file that exists, or, with OverwriteFiles, ends the run
// (message 42).  May unwind (Cancel, message 42).
bool ConfirmOverwrite();
// Writes the entry's data to its temporary file, sets its time and lands it
// through CommitEntry.  May unwind.
void ExtractEntry();
// Moves the entry's data through the codec into WriteEntryChunk; with
// toFile, the output file is created first (after an LZMA entry's memory
// has been had).  May unwind.
void DecodeEntryData(bool toFile);
// Creates the OutputFile under a temporary name for OutputPath and shows
// the status text.  May unwind (message 28).
void BeginOutputFile();
// Judges the entry whose data has been written to its temporary file, and
// gives that file the entry's real name only when every check passed.  This
// is the one place where an entry's data is judged: each check (the CRC-32,
// the codec's result, and any check a decryption adds) goes here, before
// the rename.  A failed check shows its message and unwinds, and the run's
// landing then removes the temporary file (DiscardOutputFile).  May unwind
// (message 68, 30 or 39, or 28 when the file cannot take its name).
void CommitEntry();
// Frees the memory of an LZMA entry that an abort left behind; the landing
// of a run calls it.  Never unwinds.
void ReleaseCodecMemory();
// "Unzipping <file name>" for the current file into buffer.
void FormatStatusText(char* buffer, u32 size);
