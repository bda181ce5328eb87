// setupcc: the content compiler's command line.
//
//   setupcc --strings en-US.txt [--strings de-DE.txt ...]
//           --declarations Shared.form
//           --formset MainFormBlock=Main.form [--formset ...]
//           [--string-block SetupStringBlock]
//           --cpp SetupContent.cpp --ids SetupStringIds.h [--bin-dir DIR]
//
// Writes the package blocks as C++ arrays, the string id header and, with
// --bin-dir, each block as DIR/<name>.bin. Diagnostics go to standard
// error; the exit status is 1 when there was any.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "content/compiler/Compilation.h"
#include "content/compiler/CppEmitter.h"

namespace {

using namespace setupcc;

struct Options {
  std::vector<std::string> strings;
  std::vector<std::string> declarations;
  std::vector<std::pair<std::string, std::string>> formSets;
  std::string stringBlock = "SetupStringBlock";
  std::string cpp;
  std::string ids;
  std::string binDir;
};

bool ParseOptions(int argc, char **argv, Options &options, std::string &error) {
  const std::map<std::string, std::string *> single = {
      {"--string-block", &options.stringBlock}, {"--cpp", &options.cpp},
      {"--ids", &options.ids},                   {"--bin-dir", &options.binDir}};
  const std::map<std::string, std::vector<std::string> *> repeated = {{"--strings", &options.strings},
                                                                     {"--declarations", &options.declarations}};
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) {
      error = "'" + flag + "' needs a value";
      return false;
    }
    std::string value = argv[++i];
    if (auto found = single.find(flag); found != single.end()) {
      *found->second = value;
    } else if (auto list = repeated.find(flag); list != repeated.end()) {
      list->second->push_back(value);
    } else if (flag == "--formset" && value.find('=') != std::string::npos) {
      size_t equal = value.find('=');
      options.formSets.emplace_back(value.substr(0, equal), value.substr(equal + 1));
    } else {
      error = "unknown option '" + flag + "'";
      return false;
    }
  }
  if (options.cpp.empty() || options.ids.empty()) {
    error = "--cpp and --ids are required";
    return false;
  }
  return true;
}

bool Load(SourceManager &sources, const std::string &path, const SourceFile **file, Reporter &reporter) {
  if (sources.Load(path, file)) return true;
  reporter.Report(Diag::CannotRead, SourceLocation{}, {path});
  return false;
}

bool Write(const std::string &path, const std::string &text, Reporter &reporter) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out.good()) return true;
  reporter.Report(Diag::CannotWrite, SourceLocation{}, {path});
  return false;
}

int Finish(const Reporter &reporter) {
  for (const Diagnostic &diagnostic : reporter.diagnostics()) std::cerr << diagnostic.Format() << "\n";
  return reporter.HasErrors() ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  Reporter reporter;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    reporter.Report(Diag::BadCommandLine, SourceLocation{}, {error});
    return Finish(reporter);
  }
  SourceManager sources;
  CompileInput input;
  input.stringBlockName = options.stringBlock;
  const SourceFile *file = nullptr;
  for (const std::string &path : options.strings) {
    if (Load(sources, path, &file, reporter)) input.stringFiles.push_back(file);
  }
  for (const std::string &path : options.declarations) {
    if (Load(sources, path, &file, reporter)) input.declarationFiles.push_back(file);
  }
  for (const auto &[block, path] : options.formSets) {
    if (Load(sources, path, &file, reporter)) input.formSets.push_back(FormSetInput{block, file});
  }
  if (reporter.HasErrors()) return Finish(reporter);

  std::optional<CompileOutput> output = Compile(input, reporter);
  if (!output) return Finish(reporter);
  Write(options.cpp, EmitBlocksSource(output->blocks), reporter);
  Write(options.ids, EmitStringIdsHeader(output->languages[0]), reporter);
  for (const CompiledBlock &block : output->blocks) {
    if (options.binDir.empty()) break;
    Write(options.binDir + "/" + block.name + ".bin", std::string(block.bytes.begin(), block.bytes.end()), reporter);
  }
  return Finish(reporter);
}
