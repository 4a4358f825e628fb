// The shell's parser: words, quotes, comments and redirections; the
// constructs it refuses; patterns expanded inside the root folder.
#include <string>
#include <vector>

#include "platform/os/shell_parse.h"
#include "shell_fixture.h"

namespace {

using os_test::Case;
using os_test::Check;
using os_test::ShellTest;
using plat::os::shell::Command;
using plat::os::shell::Parse;
using plat::os::shell::ParseResult;
using plat::os::shell::Redirect;
using Words = std::vector<std::string>;

// "fd>target" or "fd>>target" for each redirection.
Words Redirects(const Command& cmd) {
  Words out;
  for (const Redirect& r : cmd.redirects)
    out.push_back(std::to_string(r.fd) + (r.append ? ">>" : ">") + r.target);
  return out;
}

TEST(ShellParse, WordsAndRedirections) {
  const struct {
    const char* line;
    Words argv;
    Words redirects;
  } cases[] = {
      {"echo  a\tb ", {"echo", "a", "b"}, {}},
      {"", {}, {}},
      {"# only a comment", {}, {}},
      {"echo a#b #c", {"echo", "a#b"}, {}},
      {"echo 'a  b'\"c d\"e\\ f", {"echo", "a  bc de f"}, {}},
      {"echo \"\\$ \\` \\\" \\\\ \\n\"", {"echo", "$ ` \" \\ \\n"}, {}},
      {"echo '' \"\"", {"echo", "", ""}, {}},
      {"echo trailing\\", {"echo", "trailing\\"}, {}},
      {"echo a>x", {"echo", "a"}, {"1>x"}},
      {"echo a >> x 2> y", {"echo", "a"}, {"1>>x", "2>y"}},
      {"echo 2>x 1>>y", {"echo"}, {"2>x", "1>>y"}},
      // A quoted or longer word before ">" is a word, not a descriptor.
      {"echo \"2\">x x2>y", {"echo", "2", "x2"}, {"1>x", "1>y"}},
      // Targets keep their quotes' text and are not expanded.
      {"echo > 'my file' 2>/data/*", {"echo"}, {"1>my file", "2>/data/*"}},
      {"> x echo", {"echo"}, {"1>x"}},
  };
  for (const auto& c : cases) {
    Command cmd;
    std::string what;
    ASSERT_EQ(Parse(c.line, &cmd, &what), ParseResult::kOk) << c.line << ": " << what;
    EXPECT_EQ(cmd.argv, c.argv) << c.line;
    EXPECT_EQ(Redirects(cmd), c.redirects) << c.line;
  }
}

TEST(ShellParse, RefusedConstructsAreNamed) {
  // kUnsupported stands for constructs a full shell would know, kSyntax for lines that are
  // malformed. For a doubled operator the whole of it is named, "&&" and not "&". Descriptors
  // other than 1 and 2 are refused with their number, as in "3>" and "12>".
  const struct {
    const char* line;
    ParseResult result;
    const char* what;
  } cases[] = {
      {"a; b", ParseResult::kUnsupported, ";"},
      {"a & b", ParseResult::kUnsupported, "&"},
      {"a && b", ParseResult::kUnsupported, "&&"},
      {"a | b", ParseResult::kUnsupported, "|"},
      {"a || b", ParseResult::kUnsupported, "||"},
      {"a < b", ParseResult::kUnsupported, "<"},
      {"(a)", ParseResult::kUnsupported, "("},
      {"a)", ParseResult::kUnsupported, ")"},
      {"a `b`", ParseResult::kUnsupported, "`"},
      {"a \"`b`\"", ParseResult::kUnsupported, "`"},
      {"a $x", ParseResult::kUnsupported, "$"},
      {"a ${x}", ParseResult::kUnsupported, "$"},
      {"a \"$?\"", ParseResult::kUnsupported, "$"},
      {"a\nb", ParseResult::kUnsupported, "newline"},
      {"a >&2", ParseResult::kUnsupported, ">&"},
      {"a >|x", ParseResult::kUnsupported, ">|"},
      {"a 3>x", ParseResult::kUnsupported, "3>"},
      {"a 12>x", ParseResult::kUnsupported, "12>"},
      {"a 'open", ParseResult::kSyntax, "unterminated quoted string"},
      {"a \"open", ParseResult::kSyntax, "unterminated quoted string"},
      {"a >", ParseResult::kSyntax, "missing redirection target"},
      {"a > > x", ParseResult::kSyntax, "unexpected redirection"},
  };
  for (const auto& c : cases) {
    Command cmd;
    std::string what;
    EXPECT_EQ(Parse(c.line, &cmd, &what), c.result) << c.line;
    EXPECT_EQ(what, c.what) << c.line;
  }
  // A lone "$" and quoted constructs are text.
  Command cmd;
  std::string what;
  // Without the C++ escapes the line reads: echo 5$ '$x;|' \; \$y. The first "$" has no name after
  // it, the single quotes cover "$x;|", and the backslashes cover the other two characters.
  ASSERT_EQ(Parse("echo 5$ '$x;|' \\; \\$y", &cmd, &what), ParseResult::kOk) << what;
  EXPECT_EQ(cmd.argv, (Words{"echo", "5$", "$x;|", ";", "$y"}));
}

TEST_F(ShellTest, WordsAndQuoting) {
  // These run the whole way through echo. An empty quoted word still counts as an argument, which
  // is why "5$" is followed by a blank. A quoted pattern isn't expanded, and a bare one without a
  // match is printed as typed.
  const Case cases[] = {
      {"echo hello   world", 0, "hello world\n", ""},
      {"echo 'a  b' \"c d\" e\\ f", 0, "a  b c d e f\n", ""},
      {"echo 'a;b|c&&d $HOME `x`'", 0, "a;b|c&&d $HOME `x`\n", ""},
      {"echo a\\;b \"q\\\"q\" 'it'\\''s'", 0, "a;b q\"q it's\n", ""},
      {"echo 5$ \"\"", 0, "5$ \n", ""},
      {"echo -n x", 0, "x", ""},
      {"echo", 0, "\n", ""},
      {"", 0, "", ""},
      {"   # nothing to run", 0, "", ""},
      {"echo a#b # comment", 0, "a#b\n", ""},
      {"echo '/data/*' /data/none/*", 0, "/data/* /data/none/*\n", ""},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(ShellTest, PatternsExpandInsideTheRoot) {
  // Write creates no folders, so /data/sms has to come from the layout made in SetUp.
  for (const char* f : {"/data/sms/1", "/data/sms/2", "/data/sms/.keep"}) Write(Host(f), "x");
  // The matches come back as handset paths without the root folder in front, and "*" passes over
  // names that begin with a dot.
  Check({"echo /data/sms/*", 0, "/data/sms/1 /data/sms/2\n", ""});
  Check({"echo /data/sms/[2]", 0, "/data/sms/2\n", ""});
  Check({"rm -f /data/sms/*", 0, "", ""});
  EXPECT_FALSE(Exists(Host("/data/sms/1")));
  // rm gets the expanded list, so the dot file that "*" doesn't match survives.
  EXPECT_TRUE(Exists(Host("/data/sms/.keep")));

  // Pattern characters in the root folder's own name match literally.
  std::string err;
  // Read as a pattern, "r[1]*" would match names that begin with "r1" and not this folder, so the
  // echo below would find nothing.
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/r[1]*", &err)) << err;
  // The new root folder needs its own layout before the Write. The files of the first root aren't
  // in it, so "3" is the one match.
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  Write(Host("/data/sms/3"), "x");
  Check({"echo /data/sms/*", 0, "/data/sms/3\n", ""});
}

}  // namespace
