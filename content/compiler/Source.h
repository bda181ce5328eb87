// Source files of the content compiler and positions within them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace setupcc {

struct SourceFile {
  std::string path;
  std::string text;
};

struct Expansion;

// A position in a source: line and column count from 1; the column counts
// bytes, as editors that show UTF-8 sources by byte columns do.
struct SourceLocation {
  SourceLocation() = default;
  SourceLocation(const SourceFile *file, uint32_t line, uint32_t column) : file(file), line(line), column(column) {}

  const SourceFile *file = nullptr;
  uint32_t line = 0;
  uint32_t column = 0;
  // For text that a macro or loop expansion produced: where it was
  // expanded, innermost step first.
  std::shared_ptr<const Expansion> expansion;

  std::string Format() const;  // "path:line:column", or "path" without a line
};

// One step of an expansion: the place of the 'expand' statement or of the
// 'for' loop (a location of its own, without expansion), the loop
// variable's value for a loop ("k = 4"; empty for a macro), and the step
// around it.
struct Expansion {
  SourceLocation at;
  std::string binding;
  std::shared_ptr<const Expansion> outer;
};

// Owns every source read during one compilation, so that locations stay
// valid as long as the diagnostics that hold them.
class SourceManager {
 public:
  const SourceFile &Add(std::string path, std::string text);
  // Reads a file; false when it cannot be read.
  bool Load(const std::string &path, const SourceFile **loaded);

 private:
  std::deque<SourceFile> files_;
};

}  // namespace setupcc
