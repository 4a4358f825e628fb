// The console's command table, its line parser and the reader thread.
#include "handset_app/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>


namespace {

constexpr size_t kLineMax = 511;

struct Row {
  std::string name;
  ConsoleHandler handler;
  ConsoleTextEntry shell_entry;
  int shell_arguments;
};

struct Table {
  std::mutex mu;
  std::vector<Row> rows;
  ConsoleShellOffer offer = nullptr;
};

Table& T() {
  static Table* t = new Table;  // outlives every thread
  return *t;
}

bool ValidName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '"' || *c == '\n' || *c == '\r') return false;
  }
  return true;
}

// Replaces the row of that name, or appends one; a new name with a shell
// entry goes to the shell's offer too, outside the table's lock.
bool Put(const ConsoleCommand& command) {
  if (!ValidName(command.name) || command.handler == nullptr) return false;
  Table& t = T();
  Row row{command.name, command.handler, command.shell_entry, command.shell_arguments};
  ConsoleShellOffer offer = nullptr;
  {
    std::lock_guard<std::mutex> lk(t.mu);
    for (auto& r : t.rows) {
      if (r.name == row.name) {
        r = row;
        return true;
      }
    }
    t.rows.push_back(row);
    if (row.shell_entry != nullptr) offer = t.offer;
  }
  if (offer != nullptr) offer({row.name, row.shell_entry, row.shell_arguments});
  return true;
}

ConsoleHandler Find(const std::string& name) {
  Table& t = T();
  std::lock_guard<std::mutex> lk(t.mu);
  for (const auto& row : t.rows) {
    if (row.name == name) return row.handler;
  }
  return nullptr;
}

using console::Say;

// Words separated by blanks; a word in double quotes may hold blanks.
bool Split(const std::string& line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string word;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      word = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

// The reader thread and the pipe that wakes it.
struct Reader {
  std::mutex mu;
  std::thread thread;
  std::atomic<bool> stop{false};
  int wake[2] = {-1, -1};
};

Reader& R() {
  static Reader* r = new Reader;
  return *r;
}

int WakeFd() {
  Reader& r = R();
  static std::once_flag once;
  std::call_once(once, [&r] {
    if (pipe2(r.wake, O_CLOEXEC | O_NONBLOCK) != 0) r.wake[0] = r.wake[1] = -1;
  });
  return r.wake[0];
}

void Drain(int fd) {
  char buf[16];
  while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

namespace console {

void Say(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void Append(std::string* out, const char* format, ...) {
  char piece[160];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n > 0) out->append(piece, static_cast<size_t>(n) < sizeof piece ? n : sizeof piece - 1);
}

}  // namespace console

bool console_AddCommand(const char* name, ConsoleHandler handler) {
  return Put(ConsoleCommand{name, handler, nullptr, -1});
}

bool console_AddCommands(const ConsoleCommand* commands, size_t count) {
  bool all = true;
  for (size_t i = 0; i < count; ++i) all = Put(commands[i]) && all;
  return all;
}

std::vector<ConsoleShellCommand> console_ShellCommands() {
  std::vector<ConsoleShellCommand> out;
  Table& t = T();
  std::lock_guard<std::mutex> lk(t.mu);
  for (const Row& r : t.rows) {
    if (r.shell_entry != nullptr) out.push_back({r.name, r.shell_entry, r.shell_arguments});
  }
  return out;
}

void console_OfferShellCommands(ConsoleShellOffer offer) {
  std::vector<ConsoleShellCommand> known;
  {
    // The list and the offer change together: a name registered from now
    // on is offered by its registration, one registered before is in the
    // list.
    Table& t = T();
    std::lock_guard<std::mutex> lk(t.mu);
    t.offer = offer;
    for (const Row& r : t.rows) {
      if (r.shell_entry != nullptr) known.push_back({r.name, r.shell_entry, r.shell_arguments});
    }
  }
  if (offer == nullptr) return;
  for (const ConsoleShellCommand& c : known) offer(c);
}

void console_Execute(const std::string& line) {
  std::vector<std::string> words;
  if (!Split(line, &words)) {
    Say("a quote is not closed\n");
    return;
  }
  if (words.empty()) return;
  ConsoleHandler handler = Find(words[0]);
  if (handler == nullptr) {
    Say("unknown command: " + words[0] + "\n");
    return;
  }
  words.erase(words.begin());
  handler(words);
}

void console_Run(int fd) {
  const int wake = WakeFd();
  std::string line;
  bool too_long = false;
  char buf[256];
  for (;;) {
    if (R().stop.load()) return;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, wake >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (wake >= 0 && (fds[1].revents & POLLIN) != 0) Drain(wake);
    if (R().stop.load()) return;
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the end of the input, or it failed: end quietly
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (!too_long) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          console_Execute(line);
        }
        line.clear();
        too_long = false;
      } else if (!too_long) {
        line += c;
        if (line.size() > kLineMax) {
          Say("the line is too long: at most 511 characters\n");
          line.clear();
          too_long = true;
        }
      }
    }
  }
  if (!too_long && !line.empty()) console_Execute(line);
}

void console_Start() {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return;
  if (!isatty(STDIN_FILENO) && !S_ISFIFO(st.st_mode)) return;
  Reader& r = R();
  std::lock_guard<std::mutex> lk(r.mu);
  if (r.thread.joinable()) return;
  r.stop.store(false);
  Drain(WakeFd());
  r.thread = std::thread([] {
    pthread_setname_np(pthread_self(), "Console");
    console_Run(STDIN_FILENO);
  });
}

void console_Stop() {
  Reader& r = R();
  std::lock_guard<std::mutex> lk(r.mu);
  if (!r.thread.joinable()) return;
  r.stop.store(true);
  if (r.wake[1] >= 0) {
    const char b = 1;
    const ssize_t n = write(r.wake[1], &b, 1);
    (void)n;  // a full pipe already wakes the reader
  }
  r.thread.join();
  r.stop.store(false);
  Drain(r.wake[0]);
}
