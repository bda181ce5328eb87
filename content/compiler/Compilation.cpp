/*
 * Runs a whole compilation from source files to package blocks. Strings are read first because
 * form sets refer to them by name, then declarations from all files are gathered, and only then is
 * each form set checked, encoded and wrapped. The steps share one reporter and carry on after most
 * errors, so a single run shows many of them; any error withholds the entire output.
 */
#include "content/compiler/Compilation.h"

#include "content/compiler/Checker.h"
#include "content/compiler/FormEncoder.h"
#include "content/compiler/PackageBlock.h"
#include "content/compiler/Parser.h"
#include "content/compiler/StringChecks.h"
#include "content/compiler/StringEncoder.h"
#include "content/compiler/StringParser.h"

namespace setupcc {

namespace {

// The largest length that three bytes can hold.
constexpr size_t kMaxPackageLength = 0xFFFFFF;

std::vector<StringSource> ReadLanguages(const CompileInput &input, Reporter &reporter) {
  std::vector<StringSource> languages;
  for (const SourceFile *file : input.stringFiles) languages.push_back(ParseStringSource(*file, reporter));
  CheckLanguages(languages, reporter);
  // The first file in the input is the base language against which the others are checked, so the
  // order of stringFiles matters.
  if (!languages.empty()) CheckBaseLanguage(languages[0], reporter);
  for (size_t i = 1; i < languages.size(); ++i) {
    CheckTranslation(languages[0], languages[i], input.translatedIds, reporter);
  }
  return languages;
}

// The one formset statement of a form set file.
const syntax::Statement *FormSetOf(const syntax::File &file, Reporter &reporter) {
  const syntax::Statement *found = nullptr;
  size_t count = 0;
  for (const syntax::Statement &statement : file.statements) {
    // Broken form sets are counted too, so a file whose only form set is broken is not reported as
    // having none. The pointer returned leads into file, which must outlive it.
    if (statement.kind != Keyword::FormSet) continue;
    if (++count == 1) found = &statement;
  }
  if (count != 1) {
    reporter.Report(Diag::FormSetCount, SourceLocation{file.source, 0, 0}, {file.source->path, std::to_string(count)});
    return nullptr;
  }
  return found;
}

// Declarations::Add passes form sets over in silence, so without this step one in a declaration
// file would be ignored unnoticed.
void RejectFormSets(const syntax::File &file, Reporter &reporter) {
  for (const syntax::Statement &statement : file.statements) {
    if (statement.kind == Keyword::FormSet) {
      reporter.Report(Diag::NotAllowedHere, statement.keyword.location,
                      {"formset", "in a declaration file; give it a file and block of its own"});
    }
  }
}

std::optional<Bytes> Package(Bytes package, const SourceLocation &where, Reporter &reporter) {
  if (package.size() > kMaxPackageLength) {
    reporter.Report(Diag::PackageTooLong, where, {std::to_string(package.size())});
    return std::nullopt;
  }
  return package;
}

}  // namespace

std::optional<CompileOutput> Compile(const CompileInput &input, Reporter &reporter) {
  CompileOutput output;
  output.languages = ReadLanguages(input, reporter);
  if (output.languages.empty()) {
    reporter.Report(Diag::NoStringSource, SourceLocation{});
    return std::nullopt;
  }
  StringNames names(output.languages[0]);

  Declarations declarations;
  for (const SourceFile *file : input.declarationFiles) {
    syntax::File parsed = ParseFile(*file, reporter);
    RejectFormSets(parsed, reporter);
    declarations.Add(parsed, reporter);
  }
  // The trees are kept because the statements checked later point into them, and index i here
  // matches input.formSets[i]. Every file is added before any form set is checked, so a form set
  // can use a store declared in a later file.
  std::vector<syntax::File> formSetFiles;
  for (const FormSetInput &formSet : input.formSets) {
    formSetFiles.push_back(ParseFile(*formSet.file, reporter));
    declarations.Add(formSetFiles.back(), reporter);
  }

  std::vector<Bytes> stringPackages;
  for (const StringSource &language : output.languages) {
    if (auto package = Package(EncodeStringPackage(ToPackage(language)), language.location, reporter)) {
      stringPackages.push_back(*package);
    }
  }
  // The string block goes in first, and the form set blocks follow in input order.
  output.blocks.push_back(CompiledBlock{input.stringBlockName, MakePackageBlock(stringPackages)});

  for (size_t i = 0; i < input.formSets.size(); ++i) {
    const syntax::Statement *statement = FormSetOf(formSetFiles[i], reporter);
    if (statement == nullptr || statement->broken) continue;
    std::optional<model::FormSet> formSet = CheckFormSet(*statement, declarations, names, reporter);
    if (!formSet) continue;
    if (auto package = Package(EncodeFormPackage(*formSet), statement->keyword.location, reporter)) {
      output.blocks.push_back(CompiledBlock{input.formSets[i].blockName, MakePackageBlock({*package})});
      // Pushed together with its block, so formSets[i] belongs to blocks[i + 1]. The move comes
      // after encoding, which still needs the model.
      output.formSets.push_back(std::move(*formSet));
    }
  }
  if (reporter.HasErrors()) return std::nullopt;
  return output;
}

}  // namespace setupcc
