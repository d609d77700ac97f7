// The message catalogue: every user-visible text but a few fixed strings is
// fetched by number.  The texts travel packed inside the stub together with
// the main dialog template (see packed_data.h) and are unpacked once at
// start-up by UnpackMessageTable.
#pragma once

#include "../rt/rt.h"

typedef u32 MsgId;

enum : MsgId {
  MSG_INCOMPLETE = 0,
  MSG_INSERT_DISK = 1,
  MSG_BAD_LABEL = 4,
  MSG_NO_PASSWORD = 5,
  MSG_WRONG_PASSWORD = 6,
  MSG_NOAUTO = 7,
  MSG_SETUP = 8,
  MSG_AUTO = 9,
  MSG_NEEDS_WIN95 = 10,
  MSG_ABORT_QUESTION = 11,
  MSG_NOTHING_CHANGED = 12,  // a run that wrote no file (every one skipped)
  MSG_UNZIP_ABORTED = 13,
  MSG_OVERWRITE = 16,
  MSG_NO_FOLDER = 17,
  MSG_UNZIPPED_COUNT = 21,
  MSG_INTRO = 22,
  MSG_NO_ARCHIVER = 27,
  MSG_CANT_CREATE = 28,
  MSG_BAD_METHOD = 29,
  MSG_BAD_CRC = 30,
  MSG_BAD_HEADER = 31,
  MSG_CANT_CREATE_FOLDER = 32,
  MSG_UNZIPPING = 34,
  MSG_WRITE_ERROR = 35,
  MSG_READ_ERROR = 36,
  MSG_IO_ERROR = 37,
  MSG_HELP = 38,
  MSG_DAMAGED = 39,
  MSG_UNSAFE_NAME = 40,   // a free slot, used for refused entry names
  MSG_NAME_NOT_IN_CODE_PAGE = 41,  // a free slot: a UTF-8 name the ANSI code page cannot hold
  MSG_SAME_FILE_TWICE = 42,       // two entries that are one file on Windows
  MSG_ABOUT = 43,
  MSG_NO_SPACE = 44,              // the unzip folder's volume is too small
  MSG_BAD_DRIVE = 45,
  MSG_BROWSE_TITLE = 48,
  MSG_TEMP = 49,
  MSG_NAME_TOO_LONG = 50,
  MSG_THIS_FILE = 51,
  MSG_ARGUMENTS_WITHOUT_PROGRAM = 56,
  MSG_TESTED_COUNT = 57,
  MSG_TEMP_LEFT_OVER = 58,
  MSG_NO_PRIVATE_FOLDER = 59,
  MSG_NO_MEMORY_FOR_ENTRY = 64,   // an LZMA entry's dictionary does not fit in memory
  MSG_PATH_TOO_LONG = 67,         // a path longer than the system takes
  MSG_BAD_CODE = 68,              // an AES entry's authentication code does not match
  MAIN_DIALOG_SLOT = 69,
  // Texts outside the catalogue, shown also before it is unpacked (or when
  // it cannot be); numbered on from it so that they can be replaced alike.
  MSG_CAPTION = 70,               // "Ambrel Self-Extractor", also the console's prefix
  MSG_HEADER_CORRUPT = 71,
  MSG_NO_MEMORY = 72,
  MSG_SILENT_PASSWORD = 73,       // a silent run cannot ask for a password
  MSG_CANNOT_RUN = 74,            // "%s": the program to start after unzipping
  MSG_NO_TEMP_FOLDER = 75,        // no temporary folder could be made
};

const u32 kMessageCount = 69;
const u32 kMessageWorkSize = 5619;     // work buffer and MessageTable: the unpacked block, 2 guard bytes at its end
const u32 kGuardPos1 = 5617, kGuardPos2 = 5618;
const u32 kMainTemplateCopy = 1024;    // bytes copied for the main dialog
const u32 kPasswordTemplateSize = 600;

// Texts that are plain strings in the stub rather than catalogue entries.
extern const char kTitlePattern[];       // "%s - %s"
extern const char kInfoSwitch[];         // "-info"

// The unpacked catalogue (kMessageWorkSize bytes and a zero byte); null
// before UnpackMessageTable.
extern u8* MessageTable;
// Where each text starts in MessageTable; entry MAIN_DIALOG_SLOT is the main
// dialog template and the number of text bytes.  Found by UnpackMessageTable.
extern u16 MessageOffsets[kMessageCount + 1];

// Unpacks the catalogue and the main dialog template.  May unwind (header
// corrupt).
void UnpackMessageTable();
// Frees the unpacked catalogue; MessageText answers "" again.  Never unwinds.
void ReleaseMessageTable();
// The work of UnpackMessageTable for any packed stream: output that would go
// past the first outputLimit bytes of the work buffer is header corrupt, and
// so is a changed guard byte.  Start-up uses the limit kGuardPos1.  May unwind.
void UnpackMessageStream(const u8* packed, u32 packedLength, u32 outputLimit);
// The text with that number (MAIN_DIALOG_SLOT: the main dialog template):
// the replaced text where the file carries one for the chosen language
// (texts.h), else the built-in English; a catalogue text is "" before the
// catalogue is unpacked, a fixed text (MSG_CAPTION on) is always there.
// Never unwinds.
const char* MessageText(MsgId id);
// The built-in English text, whatever the file replaces.  Never unwinds.
const char* BuiltInText(MsgId id);
// Unpacks the password dialog template into dest (kPasswordTemplateSize
// bytes).  Never unwinds.
void UnpackPasswordTemplate(u8* dest);
// Unpacks the overwrite question's dialog template into dest
// (kPasswordTemplateSize bytes).  Never unwinds.
void UnpackOverwriteTemplate(u8* dest);
