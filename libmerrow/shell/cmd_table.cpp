// The command table, the accounts, the shell's settings and running rows.
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/shell/cmd_internal.h"

namespace merrow_shell {
namespace {

// Settings of the shell, with the shipped defaults.
struct Settings {
  std::mutex mu;
  char dadmin_password[eCMD_UserField] = "torvel27";
  char list_password[eCMD_UserField] = "quilbet";
  bool tcp = false;
  bool udp = false;
};

Settings& Config() {
  static Settings* s = new Settings();
  return *s;
}

void CopyField(char* out, size_t size, const char* text) {
  std::strncpy(out, text ? text : "", size - 1);
  out[size - 1] = '\0';
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '=' || c == ',';
}
bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* kHelp[] = {
    "+------------------------------------------------------------+",
    "+           | usage                                          |",
    "+-----------+------------------------------------------------+",
    "| Info      | help(h)                                        |",
    "|           | version(v)                                     |",
    "+-----------+------------------------------------------------+",
    "| starup    | sysinit(si)                                    |",
    "|           | shutdown(unreg)                                |",
    "|           | login(li)                                      |",
    "|           | logoff(lo)                                     |",
    "+-----------+------------------------------------------------+",
    "| Call      | hookoff(hf)                                    |",
    "|           | hookon(hn)                                     |",
    "|           | setup(s)    [*tel number]                      |",
    "+-----------+------------------------------------------------+",
    "| Quit      | exit(x)                                        |",
    "+------------------------------------------------------------+",
    "+                  FUNCTIONS & VALIABLES                     +",
    "+------------------------------------------------------------+",
};

const char* WidthName(int width) {
  switch (width) {
    case eCMD_Char:
      return "char";
    case eCMD_Short:
      return "short";
    default:
      return "long";
  }
}

long ReadVariable(const Row& row) {
  switch (row.argument) {
    case eCMD_Char:
      return *static_cast<volatile int8_t*>(row.target);
    case eCMD_Short:
      return *static_cast<volatile int16_t*>(row.target);
    default:
      return *static_cast<volatile int32_t*>(row.target);
  }
}

void WriteVariable(const Row& row, long value) {
  switch (row.argument) {
    case eCMD_Char:
      *static_cast<volatile int8_t*>(row.target) = static_cast<int8_t>(value);
      break;
    case eCMD_Short:
      *static_cast<volatile int16_t*>(row.target) = static_cast<int16_t>(value);
      break;
    default:
      *static_cast<volatile int32_t*>(row.target) = static_cast<int32_t>(value);
      break;
  }
}

}  // namespace

Shell& S() {
  static Shell* shell = new Shell();
  return *shell;
}

FILE* Out() {
  FILE* out = S().session.out;
  return out ? out : stdout;
}

void Print(const char* fmt, ...) {
  FILE* out = Out();
  va_list ap;
  va_start(ap, fmt);
  vfprintf(out, fmt, ap);
  va_end(ap);
  fflush(out);
}

bool SecretEquals(const char* a, const char* b) {
  char x[eCMD_ArgSize] = {};
  char y[eCMD_ArgSize] = {};
  CopyField(x, sizeof x, a);
  CopyField(y, sizeof y, b);
  unsigned diff = 0;
  for (size_t i = 0; i < sizeof x; ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  // The copies held a secret.
  volatile char* vx = x;
  volatile char* vy = y;
  for (size_t i = 0; i < sizeof x; ++i) {
    vx[i] = 0;
    vy[i] = 0;
  }
  return diff == 0;
}

}  // namespace merrow_shell

using merrow_shell::Print;
using merrow_shell::S;

extern "C" {

void mCMD_SetLookup(mCMD_Lookup lookup) { S().lookup.store(lookup); }

int mCMD_Init(void) {
  auto& shell = S();
  std::lock_guard<std::mutex> lk(shell.mu);
  std::memset(shell.rows, 0, sizeof shell.rows);
  shell.count = 0;
  std::memset(shell.users, 0, sizeof shell.users);
  std::memset(shell.session.argv, 0, sizeof shell.session.argv);
  std::memset(shell.session.quoted, 0, sizeof shell.session.quoted);
  shell.session.argc = 0;
  shell.session.level = 0;
  merrow_shell::CopyField(shell.session.prompt, sizeof shell.session.prompt, "Command> ");
  merrow_shell::ClearStop();
  return 0;
}

int mCMD_AddCommand(const char* name, void* target, int kind, int argument, int level_mask) {
  auto& shell = S();
  std::lock_guard<std::mutex> lk(shell.mu);
  if (shell.count >= eCMD_MaxSymbol) {
    printf("\n%s() - vCMD_SymbolCount >= eCMD_MaxSymbol", "mCMD_AddCommand");
    return -1;
  }
  merrow_shell::Row& row = shell.rows[shell.count++];
  std::memset(row.name, 0, sizeof row.name);
  std::strncpy(row.name, name ? name : "", eCMD_NameSize - 2);
  row.target = target;
  row.kind = kind;
  row.argument = argument;
  row.level_mask = level_mask;
  return 0;
}

int mCMD_Add(const char* name, void* target, int kind, int argument) {
  return mCMD_AddCommand(name, target, kind, argument, 1);
}

int mCMD_AddUser(const char* id, const char* password, int level) {
  if (id == nullptr || id[0] == '\0' || password == nullptr || password[0] == '\0' || level == 0) {
    return 0;
  }
  auto& shell = S();
  std::lock_guard<std::mutex> lk(shell.mu);
  for (auto& user : shell.users) {
    if (user.id[0] != '\0') continue;
    merrow_shell::CopyField(user.id, sizeof user.id, id);
    merrow_shell::CopyField(user.password, sizeof user.password, password);
    user.level = level;
    break;
  }
  return 0;
}

int mCMD_PromptSet(const char* text) {
  merrow_shell::CopyField(S().session.prompt, sizeof S().session.prompt, text);
  return 0;
}

int mCMD_PromptShow(const char* text) {
  FILE* out = merrow_shell::Out();
  fputs(text ? text : "", out);
  fflush(out);
  return 0;
}

int mCMD_GetArgs(const char* line, char argv[eCMD_MaxArgs][eCMD_ArgSize],
                 int quoted[eCMD_MaxArgs]) {
  std::memset(argv, 0, sizeof(char[eCMD_MaxArgs][eCMD_ArgSize]));
  std::memset(quoted, 0, sizeof(int[eCMD_MaxArgs]));
  if (line == nullptr) return 0;
  const char* p = line;
  int argc = 0;
  while (argc < eCMD_MaxArgs) {
    while (!merrow_shell::EndsLine(*p) && merrow_shell::IsSeparator(*p)) ++p;
    if (merrow_shell::EndsLine(*p)) break;
    char* out = argv[argc];
    int n = 0;
    if (*p == '"' || *p == '\'') {
      const char quote = *p++;
      quoted[argc] = 1;
      while (!merrow_shell::EndsLine(*p) && *p != quote && n < eCMD_ArgSize - 1) out[n++] = *p++;
      if (*p == quote) ++p;
    } else {
      while (!merrow_shell::EndsLine(*p) && !merrow_shell::IsSeparator(*p) &&
             n < eCMD_ArgSize - 1) {
        out[n++] = *p++;
      }
    }
    ++argc;
  }
  return argc;
}

int mCMD_Str2Hex(unsigned long* value, char* text, int max_digits) {
  unsigned long v = 0;
  int rc = 0;
  for (int i = 0; text != nullptr && i < max_digits && text[i] != '\0'; ++i) {
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    const int d = merrow_shell::HexDigit(text[i]);
    if (d < 0) {
      rc = -1;
      break;
    }
    v = (v << 4) | static_cast<unsigned long>(d);
  }
  if (value != nullptr) *value = v;
  return rc;
}

int mCMD_Str2Dec(long* value, const char* text) {
  if (value != nullptr) *value = text ? std::strtol(text, nullptr, 10) : 0;
  return 0;
}

long atoh(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    char digits[9] = {};
    std::strncpy(digits, text + 2, 8);
    unsigned long v = 0;
    mCMD_Str2Hex(&v, digits, 8);
    return static_cast<long>(v);
  }
  long v = 0;
  mCMD_Str2Dec(&v, text);
  return v;
}

int mCMD_Help(void) {
  auto& shell = S();
  for (const char* line : merrow_shell::kHelp) printf("\n%s", line);
  printf("\n");
  fflush(stdout);
  std::lock_guard<std::mutex> lk(shell.mu);
  for (int i = 0; i < shell.count; ++i) {
    const merrow_shell::Row& row = shell.rows[i];
    if ((row.level_mask & shell.session.level) == 0) continue;
    if (row.kind == eCMD_Function || row.kind == eCMD_TextFunction) {
      Print("function %s();\r\n", row.name);
    } else {
      Print("%s %s;\r\n", merrow_shell::WidthName(row.argument), row.name);
    }
  }
  printf("%s\n\n", merrow_shell::kHelp[0]);
  fflush(stdout);
  return 0;
}

int mCMD_CommandRun(int row_index, int argc, char argv[eCMD_MaxArgs][eCMD_ArgSize],
                    int quoted[eCMD_MaxArgs]) {
  auto& shell = S();
  merrow_shell::Row row;
  {
    std::lock_guard<std::mutex> lk(shell.mu);
    if (row_index < 0 || row_index >= shell.count) return -1;
    row = shell.rows[row_index];
  }
  if ((row.level_mask & shell.session.level) == 0) return -1;
  if (row.kind == eCMD_Function || row.kind == eCMD_TextFunction) {
    if (row.argument != -1 && argc != row.argument + 1) {
      Print("\n%s() needs %d arguments.", row.name, row.argument);
      return 0;
    }
    long result = 0;
    if (row.kind == eCMD_TextFunction) {
      const char* texts[eCMD_MaxArgs - 1] = {};
      int n = 0;
      for (int i = 1; i < argc && i < eCMD_MaxArgs; ++i) texts[n++] = argv[i];
      auto fn = reinterpret_cast<mCMD_TextFunction>(row.target);
      if (fn) result = fn(n, texts);
    } else {
      long a[7] = {};
      for (int i = 1; i <= 7 && i < argc && i < eCMD_MaxArgs; ++i) {
        a[i - 1] = quoted[i] ? reinterpret_cast<long>(argv[i]) : atoh(argv[i]);
      }
      auto fn = reinterpret_cast<mCMD_Function>(row.target);
      if (fn) result = fn(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    }
    Print("\r\nreturn value = %d\r\n", static_cast<int>(result));
    return 0;
  }
  if (row.target == nullptr) return 0;
  const auto address = reinterpret_cast<uintptr_t>(row.target);
  if (argc == 1) {
    Print("%s(0x%08lx) = (%s) %ld\r\n", row.name, static_cast<unsigned long>(address),
          merrow_shell::WidthName(row.argument), merrow_shell::ReadVariable(row));
  } else if (argc == 2) {
    char* text = argv[1];
    long value;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      unsigned long v = 0;
      mCMD_Str2Hex(&v, text + 2, 8);
      value = static_cast<long>(v);
      Print("%s = %s (%ld)\r\n", row.name, text, value);
    } else {
      mCMD_Str2Dec(&value, text);
      Print("%s = 0x%08lx (%s)\r\n", row.name, static_cast<unsigned long>(value) & 0xFFFFFFFFUL,
            text);
    }
    merrow_shell::WriteVariable(row, value);
  }
  return 0;
}

int mCMD_SetSetting(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return -1;
  auto& c = merrow_shell::Config();
  std::lock_guard<std::mutex> lk(c.mu);
  const std::string k(key);
  if (k == "dadmin_password" || k == "list_password") {
    if (std::strlen(value) >= eCMD_UserField) return -1;
    merrow_shell::CopyField(k == "dadmin_password" ? c.dadmin_password : c.list_password,
                            eCMD_UserField, value);
    return 0;
  }
  if (k == "tcp_transport" || k == "udp_transport") {
    (k == "tcp_transport" ? c.tcp : c.udp) = std::strcmp(value, "1") == 0;
    return 0;
  }
  return -1;
}

int mCMD_GetSetting(const char* key, char* out, int size) {
  if (key == nullptr || out == nullptr || size <= 0) return -1;
  auto& c = merrow_shell::Config();
  std::lock_guard<std::mutex> lk(c.mu);
  const std::string k(key);
  const char* value;
  if (k == "dadmin_password") {
    value = c.dadmin_password;
  } else if (k == "list_password") {
    value = c.list_password;
  } else if (k == "tcp_transport") {
    value = c.tcp ? "1" : "0";
  } else if (k == "udp_transport") {
    value = c.udp ? "1" : "0";
  } else {
    return -1;
  }
  if (std::strlen(value) >= static_cast<size_t>(size)) return -1;
  std::memcpy(out, value, std::strlen(value) + 1);
  return 0;
}

}  // extern "C"
