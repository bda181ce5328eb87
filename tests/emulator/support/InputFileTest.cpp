// ReadInputFile at the edges its callers rely on: a file of exactly the
// limit is read whole, one byte more is refused, an empty file is read as
// empty, and every refusal names the file and the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/support/InputFile.h"

namespace {

namespace fs = std::filesystem;

constexpr emu::InputFileLimit kEightBytes = {"test file", 8};

struct READ_CASE {
  const char *Name;
  const char *Contents;  // null: the path is not made
  const char *Error;     // after "PATH: "; null: read
};

const READ_CASE ReadCases[] = {
    {"empty", "", nullptr},
    {"exactly the limit", "12345678", nullptr},
    {"one byte over", "123456789", "is larger than 8 bytes, the most a test file may hold"},
    {"missing", nullptr, "does not exist"},
};

TEST(InputFile, ReadsUpToTheLimitAndRefusesByName) {
  const fs::path Dir = fs::temp_directory_path() / ("input-file-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  for (const READ_CASE &Case : ReadCases) {
    SCOPED_TRACE(Case.Name);
    const fs::path Path = Dir / "file";
    fs::remove(Path);
    if (Case.Contents != nullptr) {
      std::ofstream(Path, std::ios::binary) << Case.Contents;
    }
    std::vector<std::uint8_t> Bytes = {0xEE};
    std::string Error;
    const bool Read = emu::ReadInputFile(Path, kEightBytes, Bytes, Error);
    if (Case.Error == nullptr) {
      EXPECT_TRUE(Read) << Error;
      EXPECT_EQ(std::string(Case.Contents), std::string(Bytes.begin(), Bytes.end()));
    } else {
      EXPECT_FALSE(Read);
      EXPECT_EQ(Path.string() + ": " + Case.Error, Error);
      EXPECT_EQ(std::vector<std::uint8_t>{0xEE}, Bytes);  // left as it was
    }
  }
  fs::remove_all(Dir);
}

TEST(InputFile, NamesWhatAPathIsWhenItIsNoRegularFile) {
  EXPECT_EQ("is a directory", emu::NotRegularFileReason("/"));
  EXPECT_EQ("is a character device", emu::NotRegularFileReason("/dev/null"));
  EXPECT_EQ("", emu::NotRegularFileReason("/nonexistent/path"));
  std::string Text = "kept";
  std::string Error;
  EXPECT_FALSE(emu::ReadInputFile("/dev/zero", kEightBytes, Text, Error));
  EXPECT_EQ("/dev/zero: is a character device", Error);
  EXPECT_EQ("kept", Text);
}

}  // namespace
