// Small in-memory content for the compiler's tests: a base language, a
// declaration file and one form set, compiled the way setupcc does it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/compiler/Compilation.h"
#include "content/compiler/FormDecoder.h"
#include "content/compiler/PackageBlock.h"
#include "emulator/support/Hex.h"

namespace content_test {

inline const char *const kStrings =
    "1 STR_LANGUAGE_NAME \"English\"\n"
    "2 STR_EMPTY \"\"\n"
    "3 STR_TITLE \"Title\"\n"
    "4 STR_A \"A\"\n"
    "5 STR_B \"B\"\n";

// Store S: id 1, 4 bytes; store W: id 2, 8 bytes.
inline const char *const kDeclarations =
    "guid G = 11111111-2222-3333-4455-66778899AABB;\n"
    "guid C = 940591D7-BF74-4A56-AFAC-F7A02BEAE023;\n"
    "varstore S, varid = 1, size = 4, guid = G;\n"
    "varstore W, varid = 2, size = 8, guid = G;\n";

// A form set around a form body; the body starts on line 4.
inline std::string InForm(const std::string &body) {
  return "formset guid = G, title = STR_TITLE, help = STR_EMPTY;\n"
         "  varstore S;\n"
         "  form formid = 1, title = STR_TITLE;\n" +
         body +
         "\n  endform;\n"
         "endformset;\n";
}

struct Compiled {
  setupcc::Reporter reporter;
  std::optional<setupcc::CompileOutput> output;

  std::string Diagnostics() const {
    std::ostringstream text;
    for (const setupcc::Diagnostic &d : reporter.diagnostics()) text << d.Format() << "\n";
    return text.str();
  }
  // The form package of the first form set.
  setupcc::Bytes FormPackage() const {
    const setupcc::Bytes &block = output->blocks.at(1).bytes;
    return setupcc::Bytes(block.begin() + 4, block.end());
  }
};

struct Sources {
  std::string strings = kStrings;
  std::string baseLanguage = "en-US";  // the code in the base file's name
  std::string declarations = kDeclarations;
  std::vector<std::string> formSets;
  std::vector<std::pair<std::string, std::string>> translations;  // language, text
  std::optional<setupcc::TranslatedIds> translatedIds;             // the block's own if not given
};

// Keeps the sources alive with the compiled result's locations.
class Compiler {
 public:
  Compiled Run(const Sources &sources) {
    setupcc::CompileInput input;
    input.stringFiles.push_back(&files_.Add(sources.baseLanguage + ".txt", sources.strings));
    if (sources.translatedIds) input.translatedIds = *sources.translatedIds;
    for (const auto &[language, text] : sources.translations) {
      input.stringFiles.push_back(&files_.Add(language + ".txt", text));
    }
    input.declarationFiles.push_back(&files_.Add("shared.form", sources.declarations));
    for (size_t i = 0; i < sources.formSets.size(); ++i) {
      std::string name = i == 0 ? "t.form" : "t" + std::to_string(i) + ".form";
      input.formSets.push_back({"Block" + std::to_string(i), &files_.Add(name, sources.formSets[i])});
    }
    Compiled result;
    result.output = setupcc::Compile(input, result.reporter);
    return result;
  }

  Compiled Form(const std::string &formSet) {
    Sources sources;
    sources.formSets.push_back(formSet);
    return Run(sources);
  }

 private:
  setupcc::SourceManager files_;
};

// "0E A7 01" -> bytes
inline setupcc::Bytes Hex(const std::string &text) {
  setupcc::Bytes bytes;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return bytes;
}

inline std::string HexText(setupcc::ByteView bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += emu::HexDigits(b, 2);
  }
  return text;
}

}  // namespace content_test
