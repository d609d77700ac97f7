// The text block between the stub and the archive: five NUL-terminated
// fields (default folder, the program to start after unzipping (empty
// unless --run), start-up message, caption, info text).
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
};

Bytes BuildTextBlock(const TextFields& fields);

// Splits a block into its fields; false when it lacks a terminator.
bool ParseTextBlock(const Bytes& block, TextFields* fields);

}  // namespace mksfx
