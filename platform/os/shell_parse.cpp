// The shell's parser and its pattern expansion inside the root folder.
#include "platform/os/shell_parse.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/fs/root_fs.h"

namespace plat::os::shell {
namespace {

// One character left after quote removal. `quoted` is set for text from quotes or after a
// backslash, so '*' and a bare * hold the same character but only the bare one can start a
// pattern.
struct Ch {
  char c;
  bool quoted;
};

bool IsGlobChar(char c) { return c == '*' || c == '?' || c == '['; }

// "$x", "${", "$(", "$?"...: an expansion we do not do. A lone "$" is
// literal, as in sh.
bool IsExpansion(const std::string& s, size_t i) {
  // Nothing follows the dollar, so it is literal. In "5$" inside double quotes the next character
  // is the closing quote, which is not in the list below, so that stays literal too.
  if (i + 1 >= s.size()) return false;
  char n = s[i + 1];
  return std::isalnum(static_cast<unsigned char>(n)) || std::strchr("_{(@*#?!$-", n) != nullptr;
}

// glob's folder access for patterns under the root folder: the host paths
// it builds are taken back to handset paths and resolved as fs resolves.
std::string GlobHandsetPath(const char* host) {
  const std::string& root = fs::Root();
  std::string p = host ? host : "";
  // A path outside the root folder is turned into one beneath /dev/null, which is not a folder, so
  // the lookup fails instead of reaching a host file.
  if (root.empty() || p.compare(0, root.size(), root) != 0) return "/dev/null/no-root";
  p = p.substr(root.size());
  return p.empty() ? "/" : p;
}

void* GlobOpenDir(const char* host) {
  const int fd = fs::OpenDir(GlobHandsetPath(host));
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  // On success the stream owns fd and closedir releases it; on failure fd is still ours and would
  // leak.
  if (d == nullptr) close(fd);
  return d;
}

void GlobCloseDir(void* d) { closedir(static_cast<DIR*>(d)); }

dirent* GlobReadDir(void* d) { return readdir(static_cast<DIR*>(d)); }

int GlobStat(const char* host, struct stat* st) { return fs::Stat(GlobHandsetPath(host), st); }

int GlobLstat(const char* host, struct stat* st) { return fs::Lstat(GlobHandsetPath(host), st); }

// Expands an unquoted pattern inside the root folder; no match keeps the
// word, as sh does.
void Expand(const std::vector<Ch>& word, std::vector<std::string>* argv) {
  std::string text;
  std::string pattern;
  bool glob_word = false;
  // Builds the plain word and the glob pattern side by side. A quoted special character gets a
  // backslash in the pattern only: a'*'b* gives text a*b* and pattern a\*b*.
  for (const Ch& ch : word) {
    text += ch.c;
    if (ch.quoted && (IsGlobChar(ch.c) || ch.c == '\\')) pattern += '\\';
    if (!ch.quoted && IsGlobChar(ch.c)) glob_word = true;
    pattern += ch.c;
  }
  if (!glob_word) {
    argv->push_back(text);
    return;
  }
  const bool absolute = !pattern.empty() && pattern[0] == '/';
  const std::string root = fs::HasRoot() ? fs::Root() : std::string();
  // With no root folder an absolute pattern would list the host's own folders, so the word is kept
  // as written.
  if (absolute && root.empty()) {
    argv->push_back(text);
    return;
  }
  glob_t g{};
  std::string host_pattern = pattern;
  if (absolute) {
    // The root folder's own name is matched literally.
    host_pattern.clear();
    for (char c : root) {
      if (IsGlobChar(c) || c == '\\') host_pattern += '\\';
      host_pattern += c;
    }
    // The root is already in host_pattern in escaped form, so only the rest of the mapped path is
    // added. The cut relies on Map's result starting with root.
    host_pattern += fs::Map(pattern).substr(root.size());
    g.gl_opendir = GlobOpenDir;
    g.gl_closedir = GlobCloseDir;
    g.gl_readdir = GlobReadDir;
    g.gl_stat = GlobStat;
    g.gl_lstat = GlobLstat;
  }
  // glob uses the five callbacks only with this flag. A relative pattern goes without them and is
  // matched from the process's current folder.
  const int glob_flags = absolute ? GLOB_ALTDIRFUNC : 0;
  if (glob(host_pattern.c_str(), glob_flags, nullptr, &g) != 0 || g.gl_pathc == 0) {
    globfree(&g);
    argv->push_back(text);
    return;
  }
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    std::string m = g.gl_pathv[i];
    if (absolute) {
      // Matches come back as host paths. With root /r, /r/etc/hosts becomes /etc/hosts, and /r
      // alone becomes /.
      if (m.compare(0, root.size(), root) != 0) continue;
      m = m.substr(root.size());
      if (m.empty()) m = "/";
    }
    argv->push_back(m);
  }
  globfree(&g);
}

}  // namespace

// Scans the line once, left to right; quoted stretches are consumed by their own branches, so the
// operator checks see only unquoted characters. Words go into cmd as they end, so after
// kUnsupported or kSyntax it may be partly filled and must not be run.
ParseResult Parse(const std::string& line, Command* cmd, std::string* what) {
  std::vector<Ch> word;
  // Kept apart from word.empty() because '' is a word with no characters and must still yield an
  // empty argument.
  bool in_word = false;
  bool pending = false;  // a redirection waits for its target
  Redirect redir;

  // Ends the current word, if there is one: the first word after a redirection becomes its target
  // without expansion, any other goes to argv.
  auto finish = [&]() {
    if (!in_word) return;
    if (pending) {
      std::string t;
      for (const Ch& ch : word) t += ch.c;
      redir.target = t;
      cmd->redirects.push_back(redir);
      pending = false;
    } else {
      Expand(word, &cmd->argv);
    }
    word.clear();
    in_word = false;
  };
  auto unsupported = [&](const std::string& w) {
    *what = w;
    return ParseResult::kUnsupported;
  };

  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      finish();
      ++i;
      continue;
    }
    if (c == '\n') return unsupported("newline");
    if (c == ';') return unsupported(";");
    if (c == '&') return unsupported(i + 1 < n && line[i + 1] == '&' ? "&&" : "&");
    if (c == '|') return unsupported(i + 1 < n && line[i + 1] == '|' ? "||" : "|");
    if (c == '`') return unsupported("`");
    if (c == '<' || c == '(' || c == ')') return unsupported(std::string(1, c));
    if (c == '$' && IsExpansion(line, i)) return unsupported("$");
    // Only a # at the start of a word begins a comment; a#b is one ordinary word.
    if (c == '#' && !in_word) break;  // comment
    if (c == '>') {
      int fd = 1;
      // Digits touching the > name a descriptor only if unquoted: 2>f redirects descriptor 2,
      // while a2>f and '2'>f pass the word as an argument and redirect 1.
      bool digits = in_word && !word.empty();
      for (const Ch& ch : word) digits = digits && !ch.quoted && std::isdigit(static_cast<unsigned char>(ch.c));
      if (digits) {
        if (word.size() != 1 || (word[0].c != '1' && word[0].c != '2')) {
          std::string fd_word;
          for (const Ch& ch : word) fd_word += ch.c;
          return unsupported(fd_word + ">");
        }
        fd = word[0].c - '0';
        word.clear();
        in_word = false;
      } else {
        finish();
      }
      // finish() has already used up a target, so > a > b passes. Still pending here means no
      // target came between, as in > > b.
      if (pending) {
        *what = "unexpected redirection";
        return ParseResult::kSyntax;
      }
      ++i;
      bool append = i < n && line[i] == '>';
      if (append) ++i;
      if (i < n && (line[i] == '&' || line[i] == '|')) return unsupported(std::string(">") + line[i]);
      redir = Redirect{fd, append, ""};
      pending = true;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        *what = "unterminated quoted string";
        return ParseResult::kSyntax;
      }
      for (size_t k = i + 1; k < close; ++k) word.push_back({line[k], true});
      i = close + 1;
      continue;
    }
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '`') return unsupported("`");
        if (d == '$' && IsExpansion(line, i)) return unsupported("$");
        // Inside double quotes a backslash escapes only these five characters; before any other,
        // as in "a\d", it stays in the word. An escaped newline disappears.
        if (d == '\\' && i + 1 < n && std::strchr("$`\"\\\n", line[i + 1])) {
          if (line[i + 1] != '\n') word.push_back({line[i + 1], true});
          i += 2;
          continue;
        }
        word.push_back({d, true});
        ++i;
      }
      if (!closed) {
        *what = "unterminated quoted string";
        return ParseResult::kSyntax;
      }
      continue;
    }
    if (c == '\\') {
      if (i + 1 < n) {
        if (line[i + 1] != '\n') word.push_back({line[i + 1], true});
        i += 2;
      } else {
        // A backslash at the very end has nothing to escape and stands for itself.
        word.push_back({c, true});
        ++i;
      }
      continue;
    }
    word.push_back({c, false});
    ++i;
  }
  // The last word has no blank after it, so it is ended here, before the check for a missing
  // target.
  finish();
  if (pending) {
    *what = "missing redirection target";
    return ParseResult::kSyntax;
  }
  return ParseResult::kOk;
}

}  // namespace plat::os::shell
