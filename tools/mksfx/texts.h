// The self-extractor's texts on the builder's side: the key list, the
// built-in translations, texts files (--texts), and the texts block that
// the stub reads (container/texts.h).
//
// A texts file is UTF-8, one KEY=TEXT a line; a line "[CODE]" starts the
// texts of one language, and texts before any such line apply to every
// language.  In a text, \n stands for a line break and \\ for a backslash.
// Blank lines and lines starting with "#" are skipped.  The built-in
// translations (languages.txt, embedded into mksfx) are a file of the same
// form, whose [en] section is the stub's own English.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common.h"

namespace mksfx {

struct Language {
  const char* code;  // "de", "pt-BR": what --language, --languages and [CODE] take
  u16 id;            // the Windows language id
  const char* name;
};
// Every language with built-in texts, English first.
const std::vector<Language>& Languages();
// The language of that code (without regard to case), or null.
const Language* FindLanguage(const std::string& code);

struct TextKey {
  const char* name;
  u32 number;
  u32 limit;  // bytes of UTF-8
};
// Every replaceable text, in the order --text-keys prints them.
const std::vector<TextKey>& TextKeys();
const TextKey* FindTextKey(const std::string& name);

// Texts by language code ("" for texts that apply to every language), each
// by key name.
typedef std::map<std::string, std::map<std::string, std::string>> TextSections;

// Reads a texts file; `what` names it in messages.  Throws BuildError,
// naming the line, for an unknown key or language, a text that is not
// UTF-8, is over its key's limit or has other placeholders than the English
// one, and a key given twice in one section.
TextSections ParseTexts(const std::string& content, const std::string& what);

// The built-in texts (languages.txt), checked like a texts file.
const TextSections& BuiltInTexts();
const std::string& EnglishText(const TextKey& key);

// A text as --text-keys prints it: line breaks as \n, backslashes doubled.
std::string EscapeText(const std::string& text);

// What the builder stores: the languages of --languages (codes; English is
// always there, as the stub's own), the one of --language (empty: none),
// and the texts of --texts.
struct TextsRequest {
  std::vector<std::string> languages;
  std::string only;
  TextSections replaced;
};
// The texts block for the request; empty when every stored text is the
// stub's own English (the file then carries no block at all).
Bytes BuildTextsBlock(const TextsRequest& request);
// The codes of --languages: "all", "none" or a comma-separated list.
std::vector<std::string> LanguageList(const std::string& value);

// One stored language of a texts block as --show reads it back.
struct StoredLanguage {
  u16 id;                                   // 0: any language
  std::map<std::string, std::string> texts; // key name -> text
};
// Reads a texts block; throws BuildError when it is damaged.
std::vector<StoredLanguage> ReadTextsBlock(const Bytes& block);

}  // namespace mksfx
