// One run of the compiler over all content sources: strings, shared
// declarations and form sets in, package blocks out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Bytes.h"
#include "content/compiler/Diagnostics.h"
#include "content/compiler/FormModel.h"
#include "content/compiler/Languages.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

struct FormSetInput {
  std::string blockName;  // the C symbol of the form set's package block
  const SourceFile *file = nullptr;
};

struct CompileInput {
  std::vector<const SourceFile *> stringFiles;       // the base language first, then the block's order
  std::vector<const SourceFile *> declarationFiles;  // guids and variable stores
  std::vector<FormSetInput> formSets;                // one formset per file
  std::string stringBlockName = "SetupStringBlock";
  // The ids each translation must define: the block's own, or a small set
  // for content made up to test the compiler.
  TranslatedIds translatedIds = StandardTranslatedIds();
};

struct CompiledBlock {
  std::string name;
  Bytes bytes;
};

struct CompileOutput {
  std::vector<CompiledBlock> blocks;      // the string block, then the form sets in input order
  std::vector<model::FormSet> formSets;   // in input order
  std::vector<StringSource> languages;    // in input order
};

// The output when no diagnostic was reported.
std::optional<CompileOutput> Compile(const CompileInput &input, Reporter &reporter);

}  // namespace setupcc
