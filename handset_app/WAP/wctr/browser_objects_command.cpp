/*
 * Implements a console command that changes browser settings or device objects by hand. Both forms
 * do their work inside an UpEntry call, whose status decides the "ok" or "refused" that is
 * printed. A change is written, then committed, and only after success is the proxy state reset.
 */
#include "handset_app/WAP/wctr/browser_objects_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/settings_objects.h"
#include "handset_app/console/console.h"
#include "platform/fs/root_fs.h"

namespace {

// A file of exactly this size is accepted; one more byte is refused.
constexpr size_t kDeviceFileMax = 65536;

// The whole file, or false when it cannot be read or is too large.
bool ReadHandsetFile(const std::string& path, std::string* out, std::string* why) {
  int fd = plat::fs::Open(path, O_RDONLY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  out->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has failed without data, so it is repeated instead of ending
    // the load.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      // The error text is taken before this call because close may change errno.
      close(fd);
      return false;
    }
    if (n == 0) break;
    // Checked before appending, so the collected bytes never exceed the limit.
    if (out->size() + static_cast<size_t>(n) > kDeviceFileMax) {
      *why = "file too large";
      close(fd);
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

void wctr_BrowserObjectCommand(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "set") {
    const std::string& name = args[1];
    const std::string& value = args[2];
    int status = UpEntry<kUpSetObject>([&]() -> int {
      // The length counts the terminating NUL, unlike the device form below, which passes the
      // file's raw bytes without one.
      int16_t r = BrowserObjectWrite(name.c_str(), value.c_str(), static_cast<int32_t>(value.size() + 1));
      if (r == 0) SettingCommitPending();
      // The next request's proxy is chosen from the new settings.
      if (r == 0) reqman::ProxyResetAll();
      return r;
    });
    std::string out;
    console::Append(&out, "browserobj set %s: %s (%d)\n", name.c_str(), status == 0 ? "ok" : "refused", status);
    console::Say(out);
    return;
  }
  if (args.size() == 3 && args[0] == "dev") {
    const std::string name = "phone:" + args[1];
    std::string bytes;
    std::string why;
    // The file is read before the guarded entry starts, so a file error returns without touching
    // any object.
    if (!ReadHandsetFile(args[2], &bytes, &why)) {
      console::Say("browserobj dev: " + args[2] + ": " + why + "\n");
      return;
    }
    int status = UpEntry<kUpSetObject>([&]() -> int {
      int16_t r = MMCObjectWrite(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()), 0);
      if (r != 0) {
        // Drops what the failed write may have queued, so that a later commit does not store it.
        MMCObjectsRevert();
        return r;
      }
      r = MMCObjectsCommit();
      // A failed commit leaves the proxy state as it was.
      if (r == 0) reqman::ProxyResetAll();
      return r;
    });
    std::string out;
    console::Append(&out, "browserobj dev %s: %zu bytes, %s (%d)\n", args[1].c_str(), bytes.size(),
                    status == 0 ? "ok" : "refused", status);
    console::Say(out);
    return;
  }
  console::Say("usage: browserobj set NAME VALUE | browserobj dev NAME FILE\n");
}

void wctr_AddBrowserObjectCommand() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("browserobj", wctr_BrowserObjectCommand, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
