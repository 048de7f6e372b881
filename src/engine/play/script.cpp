// Reading .play scripts: words, commands and their arguments.
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/play/play.h"

#include "engine/core/textfile.h"

namespace engine::play {

namespace {

// strtod alone would also take hex, "nan" and "inf"; the letter filter and the finite test refuse
// those. Comparing the end pointer with the whole size turns away trailing text, so "1e3" and
// "-2.5" pass while "3s", "0x10" and "1e999" do not.
bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(v) && s.find_first_of("xXpPnN") == std::string::npos;
}

// from_chars takes no sign and no blanks for an unsigned value, so "-1", "+1" and the empty string
// fail. "12a" stops short of the end, and a value beyond 64 bits reports an error instead of
// wrapping.
bool isCount(const std::string& s) {
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// A preference value as written in a script: "string", a float (has a dot) or an integer.
bool isPrefValue(const std::string& raw, bool quoted) {
  if (quoted) return true;
  // The dot alone decides the type: "2.0" is checked as a float, while "1e5" has no dot, goes to
  // the integer test, stops at the 'e' and is refused.
  if (raw.find('.') != std::string::npos) return isNumber(raw);
  int v = 0;
  // from_chars does not accept a leading '+', so it is stepped over here. An integer outside the
  // range of int is refused too.
  const char* b = raw.data() + (!raw.empty() && raw[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(b, raw.data() + raw.size(), v);
  return !raw.empty() && ec == std::errc() && p == raw.data() + raw.size();
}

// In seconds; the upper bound on what a script may write after "max".
constexpr double kMaxWaitfor = 600;
// Counts the files open at once, the outermost script included: with eight on the stack, a ninth
// is refused.
constexpr int kMaxIncludeDepth = 8;

// Checks one command's form before anything runs. Each check returns false with `error` set, and
// parseInto puts the file and line in front of it. Most checks only read the command, but waitfor
// and ifCommand also rewrite it.
struct Checker {
  std::string error;
  bool fail(const std::string& m) {
    error = excerpt(m, 300);  // words of the script are quoted: keep the line short
    return false;
  }

  // Demands exactly `n` arguments from index `first` on. The subtraction is unsigned, so `first`
  // must not exceed the argument count; condition makes sure of that before it passes first + 1.
  bool args(const Command& c, std::size_t first, std::size_t n, const char* form) {
    if (c.args.size() - first != n) return fail(std::string("'") + form + "' takes " + std::to_string(n) +
                                                (n == 1 ? " argument" : " arguments") + ", got " +
                                                std::to_string(c.args.size() - first));
    return true;
  }
  // Runs to the last argument, so the count has to be checked beforehand. A quoted "5" is text and
  // is refused even though it reads as a number.
  bool numbers(const Command& c, std::size_t from, const char* form) {
    for (std::size_t i = from; i < c.args.size(); ++i)
      if (c.quoted[i] || !isNumber(c.args[i])) return fail(std::string("'") + form + "': '" + c.args[i] + "' is not a number");
    return true;
  }

  bool atLeast(const Command& c, std::size_t first, std::size_t n, const char* form) {
    if (c.args.size() - first < n) return fail(std::string("'") + form + "' takes at least " + std::to_string(n) +
                                               " arguments, got " + std::to_string(c.args.size() - first));
    return true;
  }

  // Shared by expect, if and waitfor. Those two strip their own syntax (the colon and the command,
  // or the limit) first, because the exact argument counts below would otherwise fail.
  bool condition(const Command& c, std::size_t first) {
    if (first >= c.args.size()) return fail("missing condition (won, failed, playing, scene, active, inactive, visible, "
                                            "hidden, exists, missing, text, color, pref, sound, logged, locked, unlocked, "
                                            "stars, score)");
    const std::string& k = c.args[first];
    if (k == "won" || k == "failed" || k == "playing" || k == "locked" || k == "unlocked") return args(c, first + 1, 0, k.c_str());
    if (k == "scene" || k == "active" || k == "inactive" || k == "visible" || k == "hidden" || k == "sound" ||
        k == "exists" || k == "missing" || k == "logged")
      return args(c, first + 1, 1, k.c_str());
    if (k == "color") {
      // For "color Sky #ff0000 10" with first = 0 there are four words, so n is 3 and the
      // tolerance sits at first + 3.
      std::size_t n = c.args.size() - first - 1;
      if (n != 2 && n != 3) return fail("'color NAME #rrggbb [TOLERANCE]' takes 2 or 3 arguments, got " + std::to_string(n));
      if (!parseColor(c.args[first + 2], nullptr))
        return fail("'color': '" + c.args[first + 2] + "' is not a colour #rrggbb or #rrggbbaa");
      if (n == 3) {
        if (!numbers(c, first + 3, "color")) return false;
        if (std::strtod(c.args[first + 3].c_str(), nullptr) < 0) return fail("'color': the tolerance cannot be negative");
      }
      return true;
    }
    if (k == "text") return args(c, first + 1, 2, "text NAME \"TEXT\"");
    if (k == "pref") {
      if (!args(c, first + 1, 2, "pref KEY VALUE")) return false;
      // The quoted flag is what separates the string "5" from the integer 5, since the word itself
      // has already lost its quotes.
      if (!isPrefValue(c.args[first + 2], c.quoted[first + 2]))
        return fail("'pref': '" + c.args[first + 2] + "' is not an integer, a float or a \"string\"");
      return true;
    }
    if (k == "stars" || k == "score") {
      if (!args(c, first + 1, 1, k.c_str())) return false;
      return numbers(c, first + 1, k.c_str());
    }
    return fail("unknown condition '" + k + "'");
  }

  // Dispatches on the verb, and ifCommand calls back into it for the command after the colon, so
  // "if A: if B: tap X" nests. The command is passed by mutable reference because if and waitfor
  // change its arguments.
  bool command(Command& c) {
    const std::string& v = c.verb;
    if (v == "seed") {
      if (!args(c, 0, 1, "seed N")) return false;
      if (!isCount(c.args[0])) return fail("'seed': '" + c.args[0] + "' is not a whole number");
      return true;
    }
    if (v == "lang") return args(c, 0, 1, "lang CODE");
    if (v == "pref") {
      if (c.args.empty()) return fail("'pref' needs KEY=VALUE pairs");
      for (std::size_t i = 0; i < c.args.size(); ++i) {
        auto eq = c.args[i].find('=');
        // A word that opens with a quote is refused whole, as is an empty key. Only the first '='
        // splits the pair, so key="a=b" keeps the second one in its value.
        if (c.quoted[i] || eq == std::string::npos || eq == 0)
          return fail("'pref': '" + c.args[i] + "' is not KEY=VALUE");
        std::string raw = c.args[i].substr(eq + 1);
        // The splitter keeps quotes inside a word: key="a b" arrives as key="a b".
        bool q = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
        if (!isPrefValue(raw, q)) return fail("'pref': '" + raw + "' is not an integer, a float or a \"string\"");
      }
      return true;
    }
    if (v == "scene") return args(c, 0, 1, "scene NAME");
    if (v == "wait") {
      // The order matters: numbers would accept an empty list, and the strtod below reads args[0].
      if (!args(c, 0, 1, "wait SECONDS") || !numbers(c, 0, "wait")) return false;
      if (std::strtod(c.args[0].c_str(), nullptr) < 0) return fail("'wait': the time cannot be negative");
      return true;
    }
    if (v == "frames") {
      if (!args(c, 0, 1, "frames N")) return false;
      if (!isCount(c.args[0])) return fail("'frames': '" + c.args[0] + "' is not a whole number");
      return true;
    }
    if (v == "tap" || v == "press" || v == "release") return args(c, 0, 1, (v + " NAME").c_str());
    if (v == "tapat") return args(c, 0, 2, "tapat X Y") && numbers(c, 0, "tapat");
    if (v == "drag") return args(c, 0, 2, "drag ITEM TARGET");
    if (v == "dragby") return args(c, 0, 3, "dragby NAME DX DY") && numbers(c, 1, "dragby");
    if (v == "swipe") return args(c, 0, 1, "swipe DX") && numbers(c, 0, "swipe");
    if (v == "tilt") return args(c, 0, 3, "tilt X Y Z") && numbers(c, 0, "tilt");
    if (v == "shake") return args(c, 0, 0, "shake");
    if (v == "key") {
      if (!args(c, 0, 1, "key back")) return false;
      if (c.args[0] != "back") return fail("'key': unknown key '" + c.args[0] + "' (only 'back')");
      return true;
    }
    if (v == "expect") return condition(c, 0);
    if (v == "screenshot") {
      if (!args(c, 0, 1, "screenshot FILE.png")) return false;
      // Five characters means at least one before the extension. Testing the size first also keeps
      // size() - 4 from wrapping on a short name. The comparison is case-sensitive.
      if (c.args[0].size() < 5 || c.args[0].substr(c.args[0].size() - 4) != ".png")
        return fail("'screenshot': the file must end in .png");
      return true;
    }
    if (v == "if") return ifCommand(c);
    if (v == "waitfor") return waitfor(c);
    if (v == "dragpath") return atLeast(c, 0, 2, "dragpath ITEM TARGET...");
    if (v == "stroke") return atLeast(c, 0, 2, "stroke NAME NAME...");
    if (v == "strokeat") {
      if (!atLeast(c, 0, 4, "strokeat X1 Y1 X2 Y2...") || !numbers(c, 0, "strokeat")) return false;
      if (c.args.size() % 2 != 0) return fail("'strokeat' takes pairs X Y, got an odd count of numbers");
      return true;
    }
    if (v == "allow") {
      if (!args(c, 0, 2, "allow error TEXT")) return false;
      if (c.args[0] != "error") return fail("'allow': only 'allow error TEXT'");
      if (c.args[1].empty()) return fail("'allow error': the text cannot be empty");
      return true;
    }
    // parseInto handles an include line before it gets to this check, so the verb arrives here
    // only as the command of an if.
    if (v == "include") return fail("'include' stands on a line of its own");
    return fail("unknown command '" + v + "'");
  }

  // "waitfor COND [max SECONDS]": the limit is taken off the arguments.
  bool waitfor(Command& c) {
    std::size_t n = c.args.size();
    // "waitfor visible Door max 5" has n = 4 and "max" at index 2, leaving "visible Door" and a
    // limit of 5. An unquoted "max" in the second-to-last place is taken as the limit keyword, so
    // a name or text spelled that way must be quoted there.
    if (n >= 2 && !c.quoted[n - 2] && c.args[n - 2] == "max") {
      if (c.quoted[n - 1] || !isNumber(c.args[n - 1])) return fail("'waitfor': '" + c.args[n - 1] + "' is not a number");
      double s = std::strtod(c.args[n - 1].c_str(), nullptr);
      if (s <= 0 || s > kMaxWaitfor) return fail("'waitfor': the limit must be above 0 and at most " +
                                                 std::to_string(static_cast<int>(kMaxWaitfor)) + " s");
      c.maxSeconds = s;
      c.args.resize(n - 2);
      c.quoted.resize(n - 2);
    }
    return condition(c, 0);
  }

  // "if COND: COMMAND": the condition ends at the first unquoted word that ends with ':'.
  bool ifCommand(Command& c) {
    // In "if visible Door: tap Door" the colon is found at index 1, the verb is at 2 and its
    // arguments start at 3. The size itself stands for "not found".
    std::size_t colon = c.args.size();
    for (std::size_t i = 0; i < c.args.size(); ++i)
      if (!c.quoted[i] && !c.args[i].empty() && c.args[i].back() == ':') { colon = i; break; }
    if (colon == c.args.size()) return fail("'if' needs 'CONDITION: COMMAND'");
    auto then = std::make_shared<Command>();
    then->line = c.line;
    // Besides reporting the error, this keeps the colon + 2 iterators below within the vectors.
    if (colon + 1 >= c.args.size()) return fail("'if': missing command after ':'");
    then->verb = c.args[colon + 1];
    then->args.assign(c.args.begin() + static_cast<long>(colon) + 2, c.args.end());
    then->quoted.assign(c.quoted.begin() + static_cast<long>(colon) + 2, c.quoted.end());
    if (then->verb.empty() || c.quoted[colon + 1]) return fail("'if': missing command after ':'");
    // Cut only after the nested command has copied its words out. `args` and `quoted` are always
    // resized together, because the checks index both with the same position.
    c.args.resize(colon + 1);
    c.quoted.resize(colon + 1);
    c.args[colon].pop_back();
    // A colon standing alone, as in "if won : tap Door", leaves an empty word that would count as
    // an extra argument to the condition.
    if (c.args[colon].empty()) {
      c.args.pop_back();
      c.quoted.pop_back();
    }
    if (!condition(c, 0)) return false;
    if (!command(*then)) return false;
    c.then = std::move(then);
    return true;
  }
};

// "#rrggbb" or "#rrggbbaa" followed by a blank or the end: a colour, not a comment.
bool isColorWord(std::string_view rest) {
  // Starts past the '#'. "#ff0000" ends with n = 7 and is a colour; "#fff" ends with n = 4, so it
  // begins a comment, as does "# note".
  std::size_t n = 1;
  while (n < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[n]))) ++n;
  bool ends = n == rest.size() || rest[n] == ' ' || rest[n] == '\t' || rest[n] == '\r';
  return ends && (n == 7 || n == 9);
}

}  // namespace

// Fills two parallel vectors, one flag per word telling whether it began with a quote. It fails
// only on an unclosed quote, and the vectors then hold just the words before it.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted) {
  words.clear();
  quoted.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    char ch = line[i];
    if (ch == ' ' || ch == '\t' || ch == '\r') { ++i; continue; }
    // Tested only where a word starts, so a '#' inside a word, as in a#b, is an ordinary
    // character.
    if (ch == '#' && !isColorWord(line.substr(i))) break;
    std::string word;
    bool wholeQuoted = ch == '"';
    bool inQuote = false;
    while (i < line.size()) {
      ch = line[i];
      if (!inQuote && (ch == ' ' || ch == '\t' || ch == '\r')) break;
      if (ch == '"') {
        inQuote = !inQuote;
        ++i;
        if (wholeQuoted && !inQuote) break;  // "text": the closing quote ends the word
        if (!wholeQuoted) word += ch;        // keep quotes inside a word (key="v")
        continue;
      }
      // Escapes count only inside quotes. An unknown one such as \q falls through and keeps its
      // backslash. In a word like key="a\"b" the backslash stays, as the quotes do, while a wholly
      // quoted word drops it.
      if (inQuote && ch == '\\' && i + 1 < line.size()) {
        char next = line[i + 1];
        if (next == '"' || next == '\\' || next == 'n' || next == 't') {
          if (!wholeQuoted) word += ch;
          word += next == 'n' ? '\n' : next == 't' ? '\t' : next;
          i += 2;
          continue;
        }
      }
      word += ch;
      ++i;
    }
    if (inQuote) return false;
    // An empty pair of quotes still yields a word, empty and flagged as quoted, so it counts as an
    // argument.
    words.push_back(std::move(word));
    quoted.push_back(wholeQuoted);
  }
  return true;
}

namespace {

// Only a regular file of bounded size: a folder, a FIFO or /dev/zero is a wrong script, not a hang.
constexpr std::size_t kMaxScriptBytes = std::size_t{1} << 20;

// An empty file and a failed read both return an empty string; `ok` tells them apart.
std::string readAll(const std::string& path, bool& ok, std::string* why = nullptr) {
  std::string text, reason;
  ok = readTextFile(path, kMaxScriptBytes, text, reason) == ReadStatus::Ok;
  if (why) *why = reason;
  return ok ? text : std::string();
}

// Reads one file's lines into `out`, following includes. `stack` holds the files being read, the
// outermost first, to refuse a cycle.
bool parseInto(std::string_view text, const std::string& fileName, std::vector<std::string>& stack,
               std::vector<Command>& out, std::string& error) {
  // Must be read before the push below, which makes the stack non-empty for the outermost script
  // too.
  bool nested = !stack.empty();
  stack.push_back(fileName);
  int lineNo = 0;
  std::size_t pos = 0;
  // With <= an empty text still gives one empty line, and so does the end of a text that closes
  // with a newline; such a line has no words and ends the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    auto where = [&] { return excerpt(fileName, 120) + ":" + std::to_string(lineNo) + ": "; };
    if (line.find('\0') != std::string_view::npos) {
      error = where() + "the line holds a NUL character";
      return false;
    }
    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!splitWords(line, words, quoted)) {
      error = where() + "unclosed quote";
      return false;
    }
    if (words.empty()) {
      if (end == text.size()) break;
      continue;
    }
    Command c;
    c.line = lineNo;
    // Set only for commands from an included file; those of the outermost script are covered by
    // Script::file.
    if (nested) c.file = fileName;
    if (quoted[0]) {
      error = where() + "a command cannot be quoted";
      return false;
    }
    c.verb = words[0];
    c.args.assign(words.begin() + 1, words.end());
    c.quoted.assign(quoted.begin() + 1, quoted.end());
    if (c.verb == "include") {
      if (c.args.size() != 1) {
        error = where() + "'include FILE' takes 1 argument, got " + std::to_string(c.args.size());
        return false;
      }
      std::filesystem::path target = std::filesystem::path(c.args[0]);
      // Relative to the folder of the including file, not the working directory: "b.play" named in
      // "scripts/a.play" becomes "scripts/b.play".
      if (target.is_relative()) target = std::filesystem::path(fileName).parent_path() / target;
      std::string targetName = target.lexically_normal().string();
      std::error_code ec;
      // Compares files by resolved path, so a symbolic link or another spelling cannot hide a
      // cycle. If resolving fails, the normalised text of the path is used.
      auto key = [&](const std::string& f) {
        auto canon = std::filesystem::weakly_canonical(f, ec);
        return ec ? std::filesystem::path(f).lexically_normal().string() : canon.string();
      };
      std::string chain;
      bool cycle = false;
      // Only files still being read are on the stack, so including the same file twice in a row is
      // allowed. The loop does not stop at a match, because the message shows the whole chain.
      for (const auto& f : stack) {
        chain += excerpt(f, 80) + " -> ";
        if (key(f) == key(targetName)) cycle = true;
      }
      if (cycle) {
        error = where() + "include cycle: " + chain + excerpt(targetName, 80);
        return false;
      }
      if (static_cast<int>(stack.size()) >= kMaxIncludeDepth) {
        error = where() + "includes nested deeper than " + std::to_string(kMaxIncludeDepth) + " files";
        return false;
      }
      bool ok = false;
      std::string body = readAll(targetName, ok);
      if (!ok) {
        error = where() + "cannot read the included script '" + excerpt(targetName, 120) + "'";
        return false;
      }
      // Appends to the same `out`, so the included commands land exactly where the include line
      // stood, and the include itself leaves no command.
      if (!parseInto(body, targetName, stack, out, error)) return false;
    } else {
      Checker check;
      if (!check.command(c)) {
        error = where() + check.error;
        return false;
      }
      out.push_back(std::move(c));
    }
    if (end == text.size()) break;
  }
  // Reached on success only. An error abandons the whole parse together with the stack, so the
  // early returns need not pop.
  stack.pop_back();
  return true;
}

}  // namespace

// After a failure `out` still holds the commands read before the bad line, so callers must go by
// the return value.
bool parse(std::string_view text, const std::string& fileName, Script& out, std::string& error) {
  out.file = fileName;
  out.commands.clear();
  std::vector<std::string> stack;
  return parseInto(text, fileName, stack, out.commands, error);
}

// The path doubles as the script's name, which is what relative includes are resolved against. If
// the file cannot be read, `out` is left untouched.
bool parseFile(const std::string& path, Script& out, std::string& error) {
  bool ok = false;
  std::string why;
  std::string text = readAll(path, ok, &why);
  if (!ok) {
    error = path + ": cannot read the script: " + why;
    return false;
  }
  return parse(text, path, out, error);
}

}  // namespace engine::play
