// The handset's /bin/sh: runs one parsed command line with the builtin the
// registry names, its output delivered to the redirections. No host
// program is ever run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/os/shell_builtins.h"
#include "platform/os/shell_parse.h"
#include "platform/os/shell_support.h"
#include "platform/os/shell_tools.h"

namespace plat::os {
namespace {

using shell::Io;

std::mutex g_mu;
std::deque<std::string> g_history;
constexpr size_t kHistoryKept = 256;
DeviceWriteHook g_device_write;
std::map<std::string, ShellTool>& g_tools = *new std::map<std::string, ShellTool>();

ShellTool FindTool(const std::string& word) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = g_tools.find(word);
  return it != g_tools.end() ? it->second : ShellTool{};
}

// Records the line; returns the device writer to use for it.
DeviceWriteHook Record(const std::string& command_line) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_history.push_back(command_line);
  while (g_history.size() > kHistoryKept) g_history.pop_front();
  return g_device_write;
}

// "/sbin/reboot" is "reboot": the folders of the system's own commands.
std::string CommandWord(const std::string& argv0) {
  for (const char* dir : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/"}) {
    size_t len = std::strlen(dir);
    if (argv0.size() > len && argv0.compare(0, len, dir) == 0 &&
        argv0.find('/', len) == std::string::npos) {
      std::string w = argv0.substr(len);
      if (shell::FindBuiltin(w) != nullptr) return w;
    }
  }
  return argv0;
}

// The command's exit status; its output goes to io.
int RunWords(const std::vector<std::string>& argv, Io& io) {
  if (argv.empty()) return 0;
  if (ShellTool tool = FindTool(argv[0])) return tool({argv.begin() + 1, argv.end()}, &io.out, &io.err);
  const shell::Builtin* builtin = shell::FindBuiltin(CommandWord(argv[0]));
  if (builtin == nullptr) {
    io.err += "sh: " + argv[0] + ": not found\n";
    return 127;
  }
  if (builtin->run == shell::kEmulated) {
    io.err += "sh: " + argv[0] + ": emulated\n";
    return 0;
  }
  return builtin->run({argv.begin() + 1, argv.end()}, io);
}

// Where one descriptor of the command goes.
struct Sink {
  enum Kind { kTerminal, kFile, kDevice, kNull } kind = kTerminal;
  int fd = -1;
  std::string path;  // handset path, for devices and messages
};

// Descriptors 1 and 2 of the command (0 unused), closed at the end.
class Sinks {
 public:
  Sinks() = default;
  Sinks(const Sinks&) = delete;
  Sinks& operator=(const Sinks&) = delete;
  ~Sinks() {
    for (auto& s : sinks_)
      if (s.fd >= 0) close(s.fd);
  }
  Sink& operator[](int fd) { return sinks_[fd]; }

 private:
  Sink sinks_[3];
};

bool IsDevicePath(const std::string& normal) {
  return normal.rfind("/dev/", 0) == 0 || normal.rfind("/proc/sys/", 0) == 0;
}

// Opens one redirection, replacing an earlier one of the same descriptor.
// false after the shell's message.
bool OpenSink(const shell::Redirect& r, bool have_device_writer, Sink* s) {
  if (s->fd >= 0) close(s->fd);
  *s = Sink{};
  s->path = r.target;
  const bool absolute = !r.target.empty() && r.target[0] == '/';
  const std::string normal = absolute ? shell::Normal(r.target) : r.target;
  if (absolute && normal == "/dev/null") {
    s->kind = Sink::kNull;
    return true;
  }
  if (absolute && IsDevicePath(normal)) {
    if (!have_device_writer) {
      std::fprintf(stderr, "sh: can't create %s: %s\n", r.target.c_str(), std::strerror(ENODEV));
      return false;
    }
    s->kind = Sink::kDevice;
    s->path = normal;
    return true;
  }
  int flags = O_WRONLY | O_CREAT | O_NOCTTY | (r.append ? O_APPEND : O_TRUNC);
  s->fd = r.target.empty() ? -1 : fs::Open(r.target, flags, 0666);
  if (s->fd < 0) {
    std::fprintf(stderr, "sh: can't create %s: %s\n", r.target.c_str(),
                 std::strerror(r.target.empty() ? ENOENT : errno));
    return false;
  }
  s->kind = Sink::kFile;
  return true;
}

// Writes the command's output for descriptor fd; false after a message.
bool Deliver(int fd, const std::string& data, const Sink& s, const DeviceWriteHook& device_write) {
  switch (s.kind) {
    case Sink::kNull:
      return true;
    case Sink::kTerminal:
      return data.empty() || shell::WriteAll(fd, data);
    case Sink::kFile:
      if (shell::WriteAll(s.fd, data)) return true;
      std::fprintf(stderr, "sh: write error: %s\n", std::strerror(errno));
      return false;
    case Sink::kDevice: {
      int rc = device_write(s.path, data);
      if (rc >= 0) return true;
      std::fprintf(stderr, "sh: can't create %s: %s\n", s.path.c_str(), std::strerror(-rc));
      return false;
    }
  }
  return false;
}

}  // namespace

int RunCommand(const std::string& command_line) {
  const DeviceWriteHook device_write = Record(command_line);

  shell::Command cmd;
  std::string what;
  switch (shell::Parse(command_line, &cmd, &what)) {
    case shell::ParseResult::kOk:
      break;
    case shell::ParseResult::kUnsupported:
      std::fprintf(stderr, "sh: unsupported: %s\n", what.c_str());
      return 127;
    case shell::ParseResult::kSyntax:
      std::fprintf(stderr, "sh: syntax error: %s\n", what.c_str());
      return 2;
  }

  // Redirections are opened before the command runs, as sh does.
  Sinks sinks;
  for (const shell::Redirect& r : cmd.redirects)
    if (!OpenSink(r, static_cast<bool>(device_write), &sinks[r.fd])) return 1;

  Io io;
  int status = RunWords(cmd.argv, io);
  bool ok = Deliver(1, io.out, sinks[1], device_write);
  ok = Deliver(2, io.err, sinks[2], device_write) && ok;
  if (!ok && status == 0) status = 1;
  return status;
}

std::vector<std::string> CommandHistory() {
  std::lock_guard<std::mutex> lk(g_mu);
  return {g_history.begin(), g_history.end()};
}

void SetShellTool(const std::string& name, ShellTool tool) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (tool) g_tools[name] = std::move(tool);
  else g_tools.erase(name);
}

void SetDeviceWriteHook(DeviceWriteHook hook) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_device_write = std::move(hook);
}

}  // namespace plat::os
