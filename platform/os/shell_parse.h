// The shell's parser: one simple command per line, split into words
// (quotes, backslashes, comments), with its redirections to descriptors 1
// and 2; unquoted patterns expand inside the root folder. What the shell
// does not do (lists, pipes, substitutions, expansions) is refused.
#pragma once

#include <string>
#include <vector>

namespace plat::os::shell {

struct Redirect {
  int fd = 1;  // 1 or 2
  bool append = false;
  std::string target;  // as written, not expanded
};

struct Command {
  std::vector<std::string> argv;  // empty for a blank line or a comment
  std::vector<Redirect> redirects;  // in the order written
};

enum class ParseResult { kOk, kUnsupported, kSyntax };

// kUnsupported: *what is the construct refused ("|", "&&", "$", "3>",
// "newline"...). kSyntax: *what describes the fault.
ParseResult Parse(const std::string& line, Command* cmd, std::string* what);

}  // namespace plat::os::shell
