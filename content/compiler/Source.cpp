/*
 * Stores source texts and formats positions within them for messages.
 */
#include "content/compiler/Source.h"

#include <fstream>
#include <sstream>

namespace setupcc {

std::string SourceLocation::Format() const {
  std::string path = file != nullptr ? file->path : std::string("<command line>");
  if (line == 0) {
    return path;
  }
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

const SourceFile &SourceManager::Add(std::string path, std::string text) {
  // A deque does not move its elements on push_back, so references handed out earlier stay valid.
  files_.push_back(SourceFile{std::move(path), std::move(text)});
  return files_.back();
}

bool SourceManager::Load(const std::string &path, const SourceFile **loaded) {
  // Binary mode keeps the bytes as stored, which byte columns depend on.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  *loaded = &Add(path, text.str());
  return true;
}

}  // namespace setupcc
