// The facts that the stub, the builder (tools/mksfx), the resource packer
// (tools/packres) and the tests share: limits of the text block and of
// entries, the places in the executable header that the checks read, the
// settings record's Signature, the set-label prefix of spanned disks and the
// control ids of the dialogs.  Each lives here once; the builder and the
// packer include this header, and the packer writes the ids and offsets the
// Python end-to-end tests need into tests/e2e/stub_facts.py.
//
// Windows-free and free of code: constants only.
#pragma once

#include "../rt/rt.h"

// --- Texts are UTF-8 inside the program; a character takes at most
// kUtf8CharMax bytes.  Paths: the NT family takes up to 32,767 UTF-16
// units (in the "\\?\" form), each at most three bytes of UTF-8, so every
// path buffer holds kPathSize bytes; the length limit itself is the
// system's (PlatCheckPath).
const u32 kUtf8CharMax = 4;
const u32 kPathSize = 3 * 32767 + 1;

// --- The text block (default folder, reserved, start-up message, caption,
// info text), each field NUL-terminated.  Builders mark the fields as UTF-8
// (SFXF_UTF8_TEXTS); without the mark they are in the ANSI code page, as
// earlier builders wrote them, and are converted to UTF-8 when read.  The
// limits count characters (terminator not included); each field's buffer
// holds that many characters of any width.  The stub reads the whole block
// into kTextBlockMax bytes.
const u32 kTextBlockFields = 5;
const u32 kMaxFolderChars = 260;      // the default folder
const u32 kMaxRunCommandChars = 511;  // the program to start after unzipping, with its arguments
const u32 kMaxStartupMessageChars = 513;
const u32 kMaxCaptionChars = 64;
const u32 kMaxInfoTextChars = 511;
const u32 kRunCommandSize = kMaxRunCommandChars * kUtf8CharMax + 1;
const u32 kStartupMessageSize = kMaxStartupMessageChars * kUtf8CharMax + 1;
const u32 kCaptionSize = kMaxCaptionChars * kUtf8CharMax + 1;
const u32 kInfoTextSize = kMaxInfoTextChars * kUtf8CharMax + 1;
const u32 kTextBlockMax = (kMaxFolderChars + kMaxRunCommandChars + kMaxStartupMessageChars + kMaxCaptionChars +
                           kMaxInfoTextChars + kTextBlockFields) * kUtf8CharMax;

// --- Entries.
const u32 kMaxEntryName = 65535;      // bytes of an entry name: the ZIP field's limit
const u32 kMaxPasswordLength = 254;   // characters of a password the dialog takes

// --- The executable header as the checks read it.
const u32 kDosHeaderSize = 64;
const u32 kPeOffsetField = 60;        // e_lfanew: file offset of the PE signature
const u32 kEntryPointField = 40;      // AddressOfEntryPoint, counted from the PE signature
const u32 kPeHeaderSize = 248;        // PE signature (4), file header (20), 32-bit optional header (224)
const u32 kPeChecksumField = 88;      // CheckSum, counted from the PE signature (PE32 and PE32+)
static_assert(kPeOffsetField + 4 <= kDosHeaderSize, "e_lfanew lies in the DOS header");
static_assert(kEntryPointField + 4 <= kPeHeaderSize, "the entry point lies in the PE header");
static_assert(kPeChecksumField == 4 + 20 + 64, "CheckSum lies 64 bytes into the optional header");
static_assert(kPeHeaderSize == 4 + 20 + 224, "signature, file header and optional header");

// --- The settings record's Signature, its first 8 bytes: "KVX" 1 "sfx" 2.
// The stub's own image holds it once, in the record; the builder and the
// self-check find the record by its first occurrence.
const u32 kSettingsSignatureSize = 8;
#define SETTINGS_SIGNATURE_BYTES 'K', 'V', 'X', 0x01, 's', 'f', 'x', 0x02

// --- Spanned sets: a disk's volume label is this prefix, a blank or ".",
// and the disk's number.
#define SET_LABEL_PREFIX "PKBACK#"

// --- Control ids of the main dialog (1 and 2 are the standard OK and
// Cancel: Unzip and Close) and of the password dialog.
enum : int {
  IDC_INTRO = 101,
  IDC_OVERWRITE = 102,
  IDC_BLANK = 103,
  IDC_HELP_BUTTON = 104,
  IDC_FOLDER_LABEL = 105,
  IDC_FOLDER = 106,
  IDC_STATUS = 109,
  IDC_HIDDEN_CHECK = 111,
  IDC_ABOUT = 112,
  IDC_RUN_ARCHIVER = 113,
  IDC_BROWSE = 115,
  IDC_METER = 201,
  IDC_PASSWORD_TEXT = 401,
  IDC_PASSWORD = 402,
  // The overwrite question: its text has a message box's id (0xFFFF), so it
  // reads the same as a box; Yes (6), No (7) and Cancel (2) are the
  // standard ids, the two answers for every later file come here.
  IDC_QUESTION_TEXT = 0xFFFF,
  IDC_YES_TO_ALL = 403,
  IDC_NO_TO_ALL = 404,
};
