#include "emulator/support/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emu {
namespace {

// The kinds of file that are not regular, as a refusal names them.
struct FileKindName {
  mode_t Kind;
  const char *Reason;
};
constexpr FileKindName kFileKindNames[] = {
    {S_IFDIR, "is a directory"},        {S_IFIFO, "is a FIFO"},  {S_IFCHR, "is a character device"},
    {S_IFBLK, "is a block device"},     {S_IFSOCK, "is a socket"},
};

std::string ReasonOfMode(mode_t Mode) {
  for (const FileKindName &Entry : kFileKindNames) {
    if ((Mode & S_IFMT) == Entry.Kind) {
      return Entry.Reason;
    }
  }
  return (Mode & S_IFMT) == S_IFREG ? "" : "is not a regular file";
}

std::string SystemError(int Code) { return std::strerror(Code); }

// Closes the descriptor on every way out.
struct Descriptor {
  int Fd;
  ~Descriptor() {
    if (Fd >= 0) {
      ::close(Fd);
    }
  }
};

template <typename Buffer>
bool ReadInto(const std::filesystem::path &Path, const InputFileLimit &Limit, Buffer &Contents, std::string &Error) {
  const std::string Name = Path.string();
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  Descriptor File{::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (File.Fd < 0) {
    Error = Name + (errno == ENOENT ? ": does not exist" : ": cannot be read: " + SystemError(errno));
    return false;
  }
  struct stat Status {};
  if (::fstat(File.Fd, &Status) != 0) {
    Error = Name + ": cannot be read: " + SystemError(errno);
    return false;
  }
  if (std::string Reason = ReasonOfMode(Status.st_mode); !Reason.empty()) {
    Error = Name + ": " + Reason;
    return false;
  }
  // The size is read as the file grows or shrinks, not taken from fstat;
  // one byte past the limit tells a file too large.
  Buffer Read;
  char Chunk[65536];
  while (true) {
    ssize_t Count = ::read(File.Fd, Chunk, sizeof(Chunk));
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count < 0) {
      Error = Name + ": cannot be read: " + SystemError(errno);
      return false;
    }
    if (Count == 0) {
      break;
    }
    Read.insert(Read.end(), Chunk, Chunk + Count);
    if (Read.size() > Limit.MaxBytes) {
      Error = Name + ": is larger than " + std::to_string(Limit.MaxBytes) + " bytes, the most a " +
              std::string(Limit.Kind) + " may hold";
      return false;
    }
  }
  Contents = std::move(Read);
  return true;
}

}  // namespace

bool ReadInputFile(const std::filesystem::path &Path, const InputFileLimit &Limit, std::string &Contents,
                   std::string &Error) {
  return ReadInto(Path, Limit, Contents, Error);
}

bool ReadInputFile(const std::filesystem::path &Path, const InputFileLimit &Limit, std::vector<std::uint8_t> &Contents,
                   std::string &Error) {
  return ReadInto(Path, Limit, Contents, Error);
}

std::string NotRegularFileReason(const std::filesystem::path &Path) {
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) != 0) {
    return "";
  }
  return ReasonOfMode(Status.st_mode);
}

}  // namespace emu
