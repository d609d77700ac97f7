// The container: the self-extractor's own file, its text block and the
// integrity checks made at start-up before anything is shown.
//
// Every position comes from StubSettings; the section table is never read.
// Failures leave through ReportHeaderCorrupt or ShowErrorAndAbort, except
// CheckEntryPoint, which answers false and lets start-up decide.
#pragma once

#include "../platform/platform.h"
#include "format.h"
#include "../codec/zip_format.h"

const u32 kSelfCheckPiece = 32768;   // the self-check reads its region in pieces of this size

// ZIP record signatures, completed at start-up from their stored tails so
// that the stub's data never holds a whole signature.
struct ZipSignatures {
  char LocalHeader[4];
  char DataDescriptor[4];
  char CentralRecord[4];
  char EndRecord[4];
  char SpanMarker[4];
  char Zip64EndRecord[4];
  char Zip64Locator[4];
};

struct ContainerState {
  char ArchivePath[kPathSize];            // own full path, long file name
  FileHandle ArchiveFile;                 // kNoFile when closed
  char CaptionText[kCaptionSize];
  char InfoText[kInfoTextSize];
  char StartupMessageBlock[kStartupMessageSize];
  const char* StartupMessage;             // StartupMessageBlock, or null
  char UnzipToFolder[kPathSize];
  char RunCommand[kRunCommandSize];       // text block field 2 with SFXF_RUN, else empty
  ZipSignatures Signatures;
};
extern ContainerState Container;
// Empties the container state (no archive file open, empty texts); the
// state the program starts with.  Never unwinds.
void ResetContainerState();

// Copies the whole characters of text that fit, with the terminator, into
// capacity bytes (a text-block field, a folder): a cut never splits a
// character of UTF-8.  Never unwinds.
void CopyWholeCharacters(char* dst, u32 capacity, const char* text);
// Fills Container.Signatures.  Never unwinds.
void AssembleSignatures();
// The start-up container steps: signatures, CRC table, open, self-check,
// buffers, message table, first disk of a spanned set, text block, end
// record.  May unwind (header corrupt, damaged file, a disk prompt given up).
void OpenArchive();
// First byte of the section table: the value at kPeOffsetField plus
// kPeHeaderSize.  Never unwinds.
u32 HeadersEnd(const u8* fileStart);
// True when the executable header's entry point equals EntryPointRva (read
// through a second handle).  Never unwinds.
bool CheckEntryPoint();
// Closes ArchiveFile when it is open.  Never unwinds.
void ReleaseArchiveResources();
