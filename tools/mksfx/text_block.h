// The text block between the stub and the archive: five NUL-terminated
// fields (default folder, the program to start after unzipping (empty
// unless --run), start-up message, caption, info text), then the builder's
// notes as a sixth field: which builder and stub made the file and what
// --exclude left out.  The stub reads five fields and passes over the rest
// of the block, as stubs of every earlier build do; the notes are left out
// when the texts leave them no room.
//
// The fields are UTF-8, and the builder marks them so (SFXF_UTF8_TEXTS):
// the self-extractor shows them as typed in any language.  It copies each
// field into a buffer that holds the field's limit in characters of any
// width, so BuildTextBlock refuses a field that is not UTF-8 or has more
// characters than its limit, naming the option and the limit in
// characters.  A field cannot hold a NUL.
#pragma once

#include <string>

#include "common.h"

namespace mksfx {

const size_t kMaxTextBlock = kTextBlockMax;
const size_t kTextFieldCount = kTextBlockFields;
// Limits in characters, without the terminator.
const size_t kMaxDefaultFolder = kMaxFolderChars;
const size_t kMaxStartupMessage = kMaxStartupMessageChars;
const size_t kMaxCaption = kMaxCaptionChars;
const size_t kMaxInfoText = kMaxInfoTextChars;
const size_t kMaxRunCommand = kMaxRunCommandChars;

// The characters of a UTF-8 text, or -1 when it is not valid UTF-8.
long CountCharacters(const std::string& text);
// Refuses (Fail) a text that is not UTF-8, holds a NUL or has more than
// limit characters, naming option and the limit.
void CheckText(const std::string& text, size_t limit, const std::string& option);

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
