// The text block between the stub and the archive: five NUL-terminated
// fields (default folder, the program to start after unzipping (empty
// unless --run), start-up message, caption, info text), then the builder's
// notes as a sixth field: which builder and stub made the file and what
// --exclude left out.  The stub reads five fields and passes over the rest
// of the block, as stubs of every earlier build do; the notes are left out
// when the texts leave them no room.
//
// The self-extractor copies each field into a buffer of fixed capacity and
// reads the whole block into 1256 bytes, so BuildTextBlock refuses any field
// or block that would not fit, naming the option and its limit.  The fields
// are bytes: no conversion, and a field cannot hold a NUL.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

const size_t kMaxTextBlock = kTextBlockMax;
const size_t kTextFieldCount = kTextBlockFields;
// Capacities without the terminator.
const size_t kMaxDefaultFolder = kPathSize - 1;
const size_t kMaxStartupMessage = kStartupMessageSize - 1;
const size_t kMaxCaption = kCaptionSize - 1;
const size_t kMaxInfoText = kInfoTextSize - 1;
const size_t kMaxRunCommand = kRunCommandSize - 1;

struct TextFields {
  std::string defaultFolder, reserved, startupMessage, caption, info;  // reserved: --run
  std::string notes;  // FormatNotes; empty: none
};

// What the notes say.  Files of earlier builds have none.
struct BuilderNotes {
  std::string builder;  // "mksfx 1.0"
  std::string stub;     // StubIdentity of the stub built from
  u64 excludedFiles = 0, excludedFolders = 0;
};

// The notes as the sixth field holds them: a first line "mksfx-notes 1",
// then "KEY=VALUE" lines.
std::string FormatNotes(const BuilderNotes& notes);
// False when the field is not notes of this form.
bool ParseNotes(const std::string& field, BuilderNotes* notes);

Bytes BuildTextBlock(const TextFields& fields);

// Splits a block into its fields (notes only when there are any); false when
// it lacks one of the five terminators.
bool ParseTextBlock(const Bytes& block, TextFields* fields);

}  // namespace mksfx
