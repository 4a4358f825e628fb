// Host-safety seams: everything the handset would do to the whole system
// (stop it, reboot it, name it, set its clock, lock memory, run at real-time
// priority, load modules, start syslogd, run shell commands) comes here and
// has an emulated effect that tests can observe. Nothing here signals
// pid 1, sets the host name or clock, or touches the host's /dev or /etc.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::os {

// ---- Requests to init (the boot program) --------------------------------

enum class InitRequest { kSystemStop, kReboot, kNormalStart };

// Path of init's control socket, a Unix datagram socket under the root
// folder. boot binds it; the program sends "stop" or "reboot".
std::string InitSocketPath();

// What "SIGTERM to process 1" becomes: ask init to stop the system (boot
// then stops the program and boots again). Returns 0, or -1 with errno.
int RequestSystemStop();
// The system reboot: the same path, with the request "reboot".
int RequestReboot();
// What "exec /bin/sh SCRIPT" of the charging-mode program becomes: the
// script must be a file under the root folder; init is asked ("normal") to
// replace the program by the normal one. Returns 0, or -1 with errno
// (ENOENT: no such script).
int RequestNormalStart(const char* script);

// Tests can take the requests themselves. Without a hook and without a
// listening init, the request ends this process (as init's stop would).
void SetInitRequestHook(std::function<void(InitRequest)> hook);

// ---- Host name and system clock ------------------------------------------

// Emulated host name, kept in /etc/hostname under the root folder.
int SetHostName(const char* name, size_t len);
int GetHostName(char* name, size_t len);

// Emulated system time of day: an offset over the host's clock, kept under
// the root folder so that a restart of the program keeps it.
int SetTimeOfDay(const struct timeval* tv);
int GetTimeOfDay(struct timeval* tv);

// ---- Memory locking and real-time scheduling -----------------------------

// Off unless boot runs with --realtime. When off, requests are recorded and
// succeed without effect.
void SetRealtimeAllowed(bool allowed);
bool RealtimeAllowed();

struct SchedRequest {
  std::string what;   // "mlockall", "process", "thread"
  std::string thread; // thread name at the time of the request
  int policy = 0;
  int priority = 0;
  bool applied = false;
};

int LockAllMemory(int flags);
// sched_setscheduler(0, ...) of the whole process.
int SetProcessScheduler(int policy, int priority);
// pthread_setschedparam / thread attributes of one thread.
int SetThreadScheduler(pthread_t thread, int policy, int priority);
// The requests so far, the last 1024.
std::vector<SchedRequest> SchedRequests();

// Caps the malloc arenas the process's threads share (glibc's M_ARENA_MAX):
// called before the threads start, it bounds the memory held by per-thread
// arenas. 0 on success, -1 when the allocator does not take the setting.
int LimitMallocArenas(int arenas);

// ---- Kernel modules ------------------------------------------------------

// insmod and rmmod. The loader lives in platform/kernel, which installs it.
using ModuleLoader = std::function<int(const std::string& name, const std::string& args)>;
using ModuleUnloader = std::function<int(const std::string& name)>;
void SetModuleLoader(ModuleLoader load, ModuleUnloader unload);
int ModuleLoad(const std::string& name, const std::string& args = "");
int ModuleUnload(const std::string& name);

// ---- System log ----------------------------------------------------------

// Starts the emulated syslogd with the argument vector the handset would
// give /sbin/syslogd (argv[0] included). It writes /var/log/messages under
// the root folder, keeping lines whose level is within its threshold
// ("-l N", default 8: everything). Returns its pid-like id, or -1.
int SyslogdStart(const std::vector<std::string>& argv);
// SIGQUIT to syslogd: it stops; later lines are dropped.
int SyslogdStop();
bool SyslogdRunning();
// The argument vector of the last start.
std::vector<std::string> SyslogdArgs();
// Host path of the log file.
std::string SyslogPath();

// openlog/syslog/closelog of the handset: one line to the emulated syslogd.
void OpenLog(const char* ident, int option, int facility);
void Syslog(int priority, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void SyslogIdent(const char* ident, int priority, const char* msg);
void CloseLog();

// ---- Shell commands ------------------------------------------------------

// Runs one command line the handset would give /bin/sh. Each known command
// is emulated or confined to the root folder; anything else is refused
// with status 127. Returns the command's exit status.
int RunCommand(const std::string& command_line);
// The command lines run so far (for tests), the last 256.
std::vector<std::string> CommandHistory();

// Source of the shell's /proc/uptime, in seconds (the board installs its
// clock). By default, the seconds since this process started.
void SetUptimeSource(std::function<double()> source);

// Writer of shell redirections to /dev/... and /proc/sys/... nodes (the
// board installs it): gets the handset path and the whole output, returns 0
// or -errno. Without it such a redirection fails with status 1.
using DeviceWriteHook = std::function<int(const std::string& path, const std::string& data)>;
void SetDeviceWriteHook(DeviceWriteHook hook);

// ---- Random source ---------------------------------------------------------

// Fills `out` with n bytes of the kernel's random generator; false when it
// could not.
bool RandomBytes(void* out, size_t n);

// ---- Probe sockets of ping and traceroute --------------------------------

// An ICMP socket for echo requests: raw (IP header included in what is
// read) when the process may open one, else the kernel's unprivileged ICMP
// datagram socket (no IP header read; the kernel sets the echo identifier
// to the socket's port). The descriptor with *raw set accordingly, or -1.
int OpenPingSocket(bool* raw);

// ---- The wireless interface's IP configuration ---------------------------

// The emulated wireless interface's address, netmask and default gateway
// (network order; 0 for none). Nothing reaches a host interface or route.
struct IpConfig {
  uint32_t address = 0;
  uint32_t netmask = 0;
  uint32_t gateway = 0;
};
// Applies the non-zero parts of `config`; 0.
int SetWirelessIpConfig(const IpConfig& config);
// Sets the address to 0.0.0.0.
void ClearWirelessIpAddress();
IpConfig WirelessIpConfig();

// ---- The network of a --network run --------------------------------------

// Moves the calling process (single-threaded) into the handset's network
// namespace, held by the process `handset`, after opening a routing-netlink
// socket in the air namespace held by `air`. Both must differ from the
// namespace the process is in. On success *air_fd is that socket (kept
// across exec) and *host_netns the inode of the namespace left.
bool EnterNetwork(pid_t handset, pid_t air, int* air_fd, ino_t* host_netns, std::string* err);

}  // namespace plat::os
