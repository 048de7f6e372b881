/*
 * Checks which addresses count as plain web links, how a table of named links is loaded, and how
 * an address is handed to xdg-open. Entries go through LinkOpener's load() or set(), and open()
 * then looks them up by name. The last test puts a small script in front of the real xdg-open by
 * way of PATH and reads back what it received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/services/services.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Creates the parent directory but not the file, so a test can name a missing file on purpose. The
// process id in the path keeps parallel runs apart.
fs::path scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("lw_services_" + std::to_string(::getpid())) / name;
  fs::create_directories(p.parent_path());
  return p;
}

// The scheme must be lower-case http or https and a host must follow. Port, query, fragment and
// percent escapes may stand; user names, spaces, quotes, angle brackets, backslashes and line
// breaks may not.
TEST(LinkUrls, OnlyPlainWebAddressesPass) {
  struct Case { const char* url; bool ok; } cases[] = {
      {"https://example.org", true},
      {"http://example.org/app/id123?mt=8&l=en#top", true},
      {"https://store.example.com:8443/search?q=maker%20games", true},
      {"ftp://example.org", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"https://user@evil.example", false},
      {"https://example.org/a b", false},
      {"https://example.org/\"quoted\"", false},
      {"https://example.org/<x>", false},
      {"https://example.org/a\\b", false},
      {"https://example.org/\n", false},
      {"https://-example.org", false},
      {"https://example..org", false},
      {" https://example.org", false},
      {"HTTPS://example.org", false},
  };
  for (auto& c : cases) EXPECT_EQ(isPlainWebUrl(c.url), c.ok) << c.url;
  // Each character here is allowed, so the length of 2020 is what gets it refused.
  EXPECT_FALSE(isPlainWebUrl("https://example.org/" + std::string(2000, 'a')));
}

TEST(LinkOpener, LoadsTheTableAndRefusesBadEntries) {
  fs::path file = scratch("links.json");
  std::ofstream(file) << R"({"review": "https://example.org/app/42", "moreGames": "",
                             "evil": "https://example.org/x y", "number": 7, "shell": "xdg-open; rm -rf /"})";
  LinkOpener links;
  LogCapture cap;
  // A refused entry does not fail the load: it is dropped with a log message and the others stay
  // usable.
  ASSERT_TRUE(links.load(file));
  EXPECT_EQ(links.url("review"), "https://example.org/app/42");
  EXPECT_EQ(links.url("evil"), "");
  EXPECT_EQ(links.url("shell"), "");
  EXPECT_EQ(links.url("number"), "");
  EXPECT_TRUE(cap.contains("\"evil\""));
  EXPECT_TRUE(cap.contains("\"number\""));

  links.setRecording(true);
  EXPECT_TRUE(links.open("review"));
  EXPECT_FALSE(links.open("moreGames"));  // empty: nothing opened
  EXPECT_FALSE(links.open("evil"));
  EXPECT_FALSE(links.open("unknown"));
  EXPECT_EQ(links.opened(), std::vector<std::string>{"https://example.org/app/42"});
}

TEST(LinkOpener, BadFilesLeaveAnEmptyTableAndNameTheFile) {
  fs::path file = scratch("broken.json");
  std::ofstream(file) << "{ not json";
  LinkOpener links;
  // Filled beforehand so that the lookup after the failed load can show the old entry was cleared.
  links.set("review", "https://example.org");
  std::string error;
  EXPECT_FALSE(links.load(file, &error));
  EXPECT_NE(error.find("broken.json"), std::string::npos);
  EXPECT_EQ(links.url("review"), "");
  EXPECT_FALSE(links.load(scratch("missing.json"), &error));
  EXPECT_NE(error.find("missing.json"), std::string::npos);
}

// The address reaches xdg-open as one argument, untouched by any shell.
TEST(LinkOpener, OpensThroughXdgOpenWithAnArgumentVector) {
  fs::path bin = scratch("bin/xdg-open");
  fs::path out = scratch("args.txt");
  fs::path marker = scratch("pwned");
  // The script writes the argument count and the first argument to a temporary name and then
  // renames it, so the waiting loop cannot see a half-written file.
  std::ofstream(bin) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << ".tmp' && mv '"
                     << out.string() << ".tmp' '" << out.string() << "'\n";
  fs::permissions(bin, fs::perms::owner_all);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.parent_path().string() + ":" + oldPath).c_str(), 1);

  // Semicolon, $( ) and ampersand mean something to a shell, so the text would not arrive whole if
  // one had read it.
  std::string url = "https://example.org/a;touch$(" + marker.string() + ")&b=1";
  LinkOpener links;
  ASSERT_TRUE(links.set("promoted", url));
  ASSERT_TRUE(links.open("promoted"));
  // The script runs as a separate process, so this waits up to 200 times 10 ms, about two seconds,
  // before PATH is put back.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", oldPath.c_str(), 1);
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  EXPECT_EQ(got.str(), "1|" + url);
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(bin.parent_path().parent_path());
}

}  // namespace
