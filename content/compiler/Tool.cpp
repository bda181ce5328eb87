/*
 * Turns a list of command line arguments into compiled package blocks on disk. RunTool has
 * ParseOptions fill an Options record, loads the named sources through one SourceManager, hands
 * the resulting file pointers to Compile, and gives the emitted texts to Outputs, which writes
 * them under temporary names before renaming them. Errors travel through the shared Reporter
 * rather than return values, so RunTool checks it after loading and before it compiles.
 */
#include "content/compiler/Tool.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "content/compiler/Compilation.h"
#include "content/compiler/CppEmitter.h"

namespace setupcc {

namespace {

struct Options {
  std::vector<std::string> strings;
  std::vector<std::string> declarations;
  std::vector<std::pair<std::string, std::string>> formSets;
  std::string stringBlock = "SetupStringBlock";
  std::string cpp;
  std::string ids;
  std::string binDir;
};

bool ParseOptions(const std::vector<std::string> &arguments, Options &options, Reporter &reporter) {
  // Both maps hold pointers into the caller's options, so storing through them fills the record
  // directly. A repeated single flag overwrites the earlier value, while a repeated list flag
  // appends in command line order.
  const std::map<std::string, std::string *> single = {
      {"--string-block", &options.stringBlock}, {"--cpp", &options.cpp},
      {"--ids", &options.ids},                   {"--bin-dir", &options.binDir}};
  const std::map<std::string, std::vector<std::string> *> repeated = {{"--strings", &options.strings},
                                                                     {"--declarations", &options.declarations}};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &flag = arguments[i];
    const bool known = single.count(flag) != 0 || repeated.count(flag) != 0 || flag == "--formset";
    if (!known) {
      reporter.Report(Diag::UnknownOption, SourceLocation{}, {flag});
      return false;
    }
    if (i + 1 >= arguments.size()) {
      reporter.Report(Diag::OptionValueMissing, SourceLocation{}, {flag});
      return false;
    }
    // Advancing i here consumes the value, so the loop next looks at a flag. The value is taken as
    // it stands, even when it begins with dashes.
    const std::string &value = arguments[++i];
    if (flag == "--formset" && value.find('=') == std::string::npos) {
      reporter.Report(Diag::FormSetWithoutBlock, SourceLocation{}, {value});
      return false;
    }
    if (auto found = single.find(flag); found != single.end()) {
      *found->second = value;
    } else if (auto list = repeated.find(flag); list != repeated.end()) {
      list->second->push_back(value);
    } else {
      // The split is at the first equals sign: MainFormBlock=Main.form has it at 13, giving the
      // name from characters 0 to 12 and the path from 14 on. A path may therefore contain further
      // equals signs. The check above ensures that find succeeds here.
      size_t equal = value.find('=');
      options.formSets.emplace_back(value.substr(0, equal), value.substr(equal + 1));
    }
  }
  if (options.cpp.empty() || options.ids.empty()) {
    reporter.Report(Diag::OutputMissing, SourceLocation{});
    return false;
  }
  return true;
}

bool Load(SourceManager &sources, const std::string &path, const SourceFile **file, Reporter &reporter) {
  if (sources.Load(path, file)) return true;
  reporter.Report(Diag::CannotRead, SourceLocation{}, {path});
  return false;
}

// The outputs of one run. Each is written next to its place first and
// moved there only when every one was written, so a failed write leaves
// the outputs of an earlier run as they were, never half of a new set.
class Outputs {
 public:
  void Add(std::string path, std::string text) { files_.emplace_back(std::move(path), std::move(text)); }

  void Commit(Reporter &reporter) {
    bool written = true;
    for (const auto &[path, text] : files_) {
      // Binary mode keeps the bytes of the .bin blocks exact on platforms whose text mode
      // translates line ends.
      std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
      out << text;
      // Closing comes before the check because buffered data may reach the disk only now; a full
      // disk can show up as a failure of close rather than of the write above.
      out.close();
      if (!out.good()) {
        reporter.Report(Diag::CannotWrite, SourceLocation{}, {path});
        written = false;
        break;
      }
    }
    for (const auto &[path, text] : files_) {
      std::error_code ignored;
      if (written) {
        std::filesystem::rename(path + ".new", path, ignored);
        if (ignored) reporter.Report(Diag::CannotWrite, SourceLocation{}, {path});
      } else {
        // This pass also visits entries after the failed one, which this run gave no temporary
        // file; removing a missing path is harmless.
        std::filesystem::remove(path + ".new", ignored);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
};

}  // namespace

void RunTool(const std::vector<std::string> &arguments, Reporter &reporter) {
  Options options;
  if (!ParseOptions(arguments, options, reporter)) return;
  // The input keeps pointers obtained from this manager, so it has to stay in scope until Compile
  // has returned.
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
  // A file that cannot be read does not stop the loops above, so one run reports every unreadable
  // path. Compiling must wait for this check, since the input lacks the files that failed.
  if (reporter.HasErrors()) return;

  std::optional<CompileOutput> output = Compile(input, reporter);
  if (!output) return;
  Outputs outputs;
  outputs.Add(options.cpp, EmitBlocksSource(output->blocks));
  outputs.Add(options.ids, EmitStringIdsHeader(output->languages[0]));
  for (const CompiledBlock &block : output->blocks) {
    if (options.binDir.empty()) break;
    outputs.Add(options.binDir + "/" + block.name + ".bin", std::string(block.bytes.begin(), block.bytes.end()));
  }
  outputs.Commit(reporter);
}

}  // namespace setupcc
