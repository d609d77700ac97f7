// The resource section that mksfx adds to every self-extractor: the
// manifest, and on request the program's icon and its version information.
//
// The stub ends with its section .rsrc, which holds its manifest.
// AddResourceSection replaces that section: the new tree keeps its address
// and its file offset, and may be of any size (the text block and the
// archive move by the difference; every offset the builder records is taken
// from the final prefix, so nothing else needs adjusting); the section
// header and the optional header's image size, initialised-data size and
// resource directory are updated.  The same code serves the PE32 and the PE32+ stub; the
// layouts differ only in where the data directories start.
//
// The section holds a resource tree of three levels (type, id, language):
//   RT_ICON        one entry per image of the .ico file, ids 1..n
//   RT_GROUP_ICON  id 1, the icon directory pointing at those ids
//   RT_VERSION     id 1, a VS_VERSIONINFO block
//   RT_MANIFEST    id 1, the application manifest
//   RT_RCDATA      id 1, the texts block (container/texts.h), when the
//                  self-extractor shows other texts than the stub's English
// every leaf in language 0x0409 (English, United States).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common.h"

namespace mksfx {

struct ResourceOptions {
  std::string iconPath;                                     // empty: no icon
  std::vector<std::pair<std::string, std::string>> version;  // KEY=VALUE, in order given
  std::string executionLevel;  // the manifest's level; empty or asInvoker: the stub's own
  Bytes texts;                 // the texts block; empty: none
};

// Whether the options need a resource section of the builder's own.
bool NeedsResourceSection(const ResourceOptions& options);

// The manifest levels of --execution-level (asInvoker, highestAvailable,
// requireAdministrator).
bool IsExecutionLevel(const std::string& level);

// Resource types that --show reads back.
const u32 kRtRcData = 10, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;

// The data of the first resource of a type (its first id and language) in
// a PE image; false when there is none.  Throws BuildError when the image
// has no PE header or section table.
bool ReadResource(const Bytes& image, u32 type, Bytes* data);

// The texts of a version block (RT_VERSION) that --version can set, in the
// order of --help, each with its value.
std::vector<std::pair<std::string, std::string>> ReadVersionTexts(const Bytes& block);

// The version keys that --version accepts, and their list for messages.
bool IsVersionKey(const std::string& key);
std::string VersionKeyList();
// "1.2.3.4": one to four numbers of at most 65535, separated by dots, as
// the two 32-bit halves of a fixed version; false for anything else.
bool DottedVersion(const std::string& text, u32* high, u32* low);

// Replaces the resource section of the stub image in `image` (the whole stub
// file, ending with its .rsrc); throws BuildError when the image does not
// end with .rsrc or the icon file is not an icon.
void AddResourceSection(Bytes& image, const ResourceOptions& options);

}  // namespace mksfx
