// Reading text that comes from outside the program (scene and language files, preferences, play
// scripts, configuration), and quoting it in messages.
//
// Every such reader goes through `readTextFile`: it reads regular files only (a FIFO, a device or a
// folder in the place of a file is refused at once, without blocking), refuses a file larger than the
// reader's limit before reading it, and tells a missing file, a refused one and a read error apart,
// so that a caller never mistakes an unreadable file for a damaged one.
//
// Messages quote outside text through `excerpt`: a short, one-line piece, however long or strange the
// text is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

enum class ReadStatus {
  Ok,
  Missing,     // nothing at that path
  NotRegular,  // a folder, FIFO, socket or device
  TooLarge,    // over the caller's limit
  Unreadable,  // permissions, an I/O error
};

// Reads the whole of `file` into `out` when it is a regular file of at most `maxBytes`. On failure `out`
// is empty and `error` says what is wrong without the file's name ("is not a regular file (a FIFO)",
// "is 3000000 bytes, more than the 1048576 allowed", "cannot be read: Permission denied").
ReadStatus readTextFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out, std::string& error);

// At most `maxBytes` bytes of `text` for a message: cut at a character boundary and marked with "..."
// when longer; line breaks, tabs and other control characters written as escapes, so the message keeps
// to one line.
std::string excerpt(std::string_view text, std::size_t maxBytes = 48);

// `n` bytes as a person reads it: "512 bytes", "64 KiB", "8 MiB".
std::string byteSize(std::size_t n);

}  // namespace engine
