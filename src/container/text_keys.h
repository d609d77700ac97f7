// The replaceable texts: every text an end user can see, each with a key
// (the name a texts file gives it), a number (what the stored texts carry)
// and a limit in bytes of UTF-8.  The stub and mksfx share this one list;
// the English texts themselves are the stub's (the catalogue, the fixed
// texts of messages.cpp and the dialog templates), and mksfx carries the
// same English with its translations.
//
// Numbers below kMessageCount are catalogue numbers; kFirstFixedText on
// are the texts shown before or without the catalogue.  A dialog's texts
// are numbered (dialog << 12) | control id, control 0 standing for the
// dialog's title, so that the stub sets them without a table of its own.
//
// Limits: a text is shown through a buffer (the box text's 500 bytes, the
// dialog's texts, the Help and About buffers), so each limit leaves room
// for what a placeholder adds.
#pragma once

#include "../rt/rt.h"

const u32 kFirstFixedText = 70;
const u32 kTextSlots = 76;  // catalogue numbers and the fixed texts
const u32 kDialogMain = 1, kDialogPassword = 2, kDialogOverwrite = 3;
#define AMBREL_DIALOG_TEXT(dialog, control) (((dialog) << 12) | (control))

// The longest texts: the Help, About and archiver boxes.
const u32 kLongTextLimit = 1000;
const u32 kMessageLimit = 400;
const u32 kLabelLimit = 120;

// X(KEY, number, limit), in the order mksfx --text-keys prints them.
#define AMBREL_TEXT_KEYS(X)                                                  \
  X(CAPTION, 70, kLabelLimit)                                                \
  X(INTRO, 22, kMessageLimit)                                                \
  X(THIS_FILE, 51, kLabelLimit)                                              \
  X(SETUP_TITLE, 8, kLabelLimit)                                             \
  X(FOLDER_LABEL, AMBREL_DIALOG_TEXT(1, 105), kLabelLimit)                   \
  X(BROWSE_BUTTON, AMBREL_DIALOG_TEXT(1, 115), kLabelLimit)                  \
  X(OVERWRITE_CHECK, AMBREL_DIALOG_TEXT(1, 102), kLabelLimit)                \
  X(UNZIP_BUTTON, AMBREL_DIALOG_TEXT(1, 1), kLabelLimit)                     \
  X(ARCHIVER_BUTTON, AMBREL_DIALOG_TEXT(1, 113), kLabelLimit)                \
  X(CLOSE_BUTTON, AMBREL_DIALOG_TEXT(1, 2), kLabelLimit)                     \
  X(ABOUT_BUTTON, AMBREL_DIALOG_TEXT(1, 112), kLabelLimit)                   \
  X(HELP_BUTTON, AMBREL_DIALOG_TEXT(1, 104), kLabelLimit)                    \
  X(BROWSE_TITLE, 48, kLabelLimit)                                           \
  X(HELP, 38, kLongTextLimit)                                                \
  X(ABOUT, 43, kLongTextLimit)                                               \
  X(NO_ARCHIVER, 27, kLongTextLimit)                                         \
  X(UNZIPPING, 34, kLabelLimit)                                              \
  X(UNZIPPED_COUNT, 21, kLabelLimit)                                         \
  X(NOTHING_CHANGED, 12, kMessageLimit)                                      \
  X(TESTED_COUNT, 57, kLabelLimit)                                           \
  X(ABORT_QUESTION, 11, kLabelLimit)                                         \
  X(UNZIP_ABORTED, 13, kLabelLimit)                                          \
  X(NO_FOLDER, 17, kLabelLimit)                                              \
  X(PASSWORD_TITLE, AMBREL_DIALOG_TEXT(2, 0), kLabelLimit)                   \
  X(PASSWORD_PROMPT, AMBREL_DIALOG_TEXT(2, 401), kMessageLimit)              \
  X(PASSWORD_OK, AMBREL_DIALOG_TEXT(2, 1), kLabelLimit)                      \
  X(PASSWORD_CANCEL, AMBREL_DIALOG_TEXT(2, 2), kLabelLimit)                  \
  X(NO_PASSWORD, 5, kLabelLimit)                                             \
  X(WRONG_PASSWORD, 6, kLabelLimit)                                          \
  X(SILENT_PASSWORD, 73, kMessageLimit)                                      \
  X(OVERWRITE, 16, kMessageLimit)                                            \
  X(OVERWRITE_YES, AMBREL_DIALOG_TEXT(3, 6), kLabelLimit)                    \
  X(OVERWRITE_YES_TO_ALL, AMBREL_DIALOG_TEXT(3, 403), kLabelLimit)           \
  X(OVERWRITE_NO, AMBREL_DIALOG_TEXT(3, 7), kLabelLimit)                     \
  X(OVERWRITE_NO_TO_ALL, AMBREL_DIALOG_TEXT(3, 404), kLabelLimit)            \
  X(OVERWRITE_CANCEL, AMBREL_DIALOG_TEXT(3, 2), kLabelLimit)                 \
  X(INSERT_DISK, 1, kMessageLimit)                                           \
  X(BAD_LABEL, 4, kMessageLimit)                                             \
  X(BAD_DRIVE, 45, kMessageLimit)                                            \
  X(INCOMPLETE, 0, kMessageLimit)                                            \
  X(NEEDS_WIN95, 10, kMessageLimit)                                          \
  X(HEADER_CORRUPT, 71, kMessageLimit)                                       \
  X(NO_MEMORY, 72, kLabelLimit)                                              \
  X(DAMAGED, 39, kMessageLimit)                                              \
  X(BAD_HEADER, 31, kMessageLimit)                                           \
  X(BAD_METHOD, 29, kMessageLimit)                                           \
  X(BAD_CRC, 30, kMessageLimit)                                              \
  X(BAD_CODE, 68, kMessageLimit)                                             \
  X(IO_ERROR, 37, kMessageLimit)                                             \
  X(READ_ERROR, 36, kMessageLimit)                                           \
  X(WRITE_ERROR, 35, kMessageLimit)                                          \
  X(CANT_CREATE, 28, kMessageLimit)                                          \
  X(CANT_CREATE_FOLDER, 32, kMessageLimit)                                   \
  X(UNSAFE_NAME, 40, kMessageLimit)                                          \
  X(NAME_NOT_IN_CODE_PAGE, 41, kMessageLimit)                                \
  X(SAME_FILE_TWICE, 42, kMessageLimit)                                      \
  X(NAME_TOO_LONG, 50, kMessageLimit)                                        \
  X(PATH_TOO_LONG, 67, kMessageLimit)                                        \
  X(NO_SPACE, 44, kMessageLimit)                                             \
  X(NO_MEMORY_FOR_ENTRY, 64, kMessageLimit)                                  \
  X(ARGUMENTS_WITHOUT_PROGRAM, 56, kMessageLimit)                            \
  X(CANNOT_RUN, 74, kMessageLimit)                                           \
  X(NO_TEMP_FOLDER, 75, kMessageLimit)                                       \
  X(TEMP_LEFT_OVER, 58, kMessageLimit)                                       \
  X(NO_PRIVATE_FOLDER, 59, kMessageLimit)

// The placeholders of a format text in order ("%s", "%08lx", "%%"): two
// texts that give the same sequence take the same arguments.  A text used
// as it is (a dialog's) has no placeholders to keep, but its "%" is kept as
// written all the same.
inline const char* NextPlaceholder(const char* p, const char** end) {
  while (*p && *p != '%') p++;
  if (!*p) return nullptr;
  const char* q = p + 1;
  while (*q == '0' || *q == '-' || (*q >= '1' && *q <= '9') || *q == 'l') q++;
  if (*q) q++;
  *end = q;
  return p;
}

inline bool SamePlaceholders(const char* a, const char* b) {
  for (;;) {
    const char *endA = nullptr, *endB = nullptr;
    a = NextPlaceholder(a, &endA);
    b = NextPlaceholder(b, &endB);
    if (!a || !b) return a == b;
    if (endA - a != endB - b || memcmp(a, b, (size_t)(endA - a)) != 0) return false;
    a = endA;
    b = endB;
  }
}
