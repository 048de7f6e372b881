/*
 * Reads text files under a size limit and shortens sizes and text for messages. readTextFile opens
 * the path first and then examines the open descriptor, so its checks and its reads concern the
 * same file even if the path is replaced meanwhile. Its failures return a status with a message
 * and leave `out` empty. byteSize words the limit in those messages, while excerpt works on its
 * own for callers that quote text.
 */
#include "engine/core/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

const char* kindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a plain file";
}

}  // namespace

std::string byteSize(std::size_t n) {
  // Only exact multiples get a larger unit, so nothing is rounded: 65536 is "64 KiB" but 65537 is
  // "65537 bytes".
  if (n >= (std::size_t{1} << 20) && n % (std::size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= (std::size_t{1} << 10) && n % (std::size_t{1} << 10) == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

ReadStatus readTextFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there either.
    if (e == ENOENT || e == ENOTDIR) {
      error = "file not found";
      return ReadStatus::Missing;
    }
    error = std::string("cannot be read: ") + std::strerror(e);
    return ReadStatus::Unreadable;
  }
  // Closes the descriptor on each return below, early ones included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return ReadStatus::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::string("is not a regular file (") + kindOfFile(st.st_mode) + ")";
    return ReadStatus::NotRegular;
  }
  auto tooLarge = [&](std::string size) {
    error = "is " + size + ", more than the " + byteSize(maxBytes) + " allowed";
    out.clear();
    return ReadStatus::TooLarge;
  };
  // Only an early refusal: some regular files, such as those under /proc, report size 0, so the
  // loop enforces the limit again.
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes)
    return tooLarge(std::to_string(st.st_size) + " bytes");
  // The file may grow while it is read: never read more than one byte past the limit.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    std::size_t want = sizeof buf;
    // With a limit of 10 the first read asks for 11 bytes: an eleventh byte proves the file too
    // large, while exactly 10 followed by end of file passes.
    if (out.size() + want > maxBytes + 1) want = maxBytes + 1 - out.size();
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      // A signal interrupted the call before it read anything, so it is tried again.
      if (errno == EINTR) continue;
      error = std::string("cannot be read: ") + std::strerror(errno);
      out.clear();
      return ReadStatus::Unreadable;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > maxBytes) return tooLarge("more than that");
  }
  return ReadStatus::Ok;
}

std::string excerpt(std::string_view text, std::size_t maxBytes) {
  std::string out;
  bool cut = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::string piece;
    if (c == '\n') piece = "\\n";
    else if (c == '\r') piece = "\\r";
    else if (c == '\t') piece = "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      piece = hex;
    } else if (c < 0x80) {
      piece.assign(1, static_cast<char>(c));
    } else {
      // One UTF-8 sequence kept whole (a stray byte stands alone).
      std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      // Counts only the continuation bytes really present, so a broken sequence does not swallow
      // what follows: e2 82 41 gives a two-byte piece, then "A".
      std::size_t j = 1;
      while (j < len && i + j < text.size() && (static_cast<unsigned char>(text[i + j]) & 0xc0) == 0x80) ++j;
      piece.assign(text.substr(i, j));
      i += j - 1;
    }
    // A piece goes in whole or not at all, so no escape or character is split. The dots are added
    // on top of `maxBytes`.
    if (out.size() + piece.size() > maxBytes) {
      cut = true;
      break;
    }
    out += piece;
  }
  if (cut) out += "...";
  return out;
}

}  // namespace engine
