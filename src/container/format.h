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

// --- The text block (default folder, reserved, start-up message, caption,
// info text), each field NUL-terminated.  The stub reads the whole block
// into kTextBlockMax bytes and copies each field into a buffer of the size
// below (terminator included).
const u32 kTextBlockMax = 1256;
const u32 kTextBlockFields = 5;
const u32 kPathSize = 261;            // folder and path texts: 260 characters + terminator
const u32 kMaxFolderLength = kPathSize - 1;
const u32 kRunCommandSize = 512;      // the program to start after unzipping, with its arguments
const u32 kStartupMessageSize = 514;
const u32 kCaptionSize = 65;
const u32 kInfoTextSize = 512;

// --- Entries.
const u32 kMaxEntryName = 200;        // bytes of an entry name the stub accepts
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
