// The system calls the handset's code makes on files and devices. A path
// that names a registered device node reaches the device in-process; any
// other path is mapped under the root folder (platform/fs) and opened on
// the host. They behave as the C library's calls: -1 with errno on failure.
#pragma once

#include <poll.h>
#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int plat_open(const char* path, int flags, ...);
int plat_close(int fd);
ssize_t plat_read(int fd, void* buf, size_t n);
ssize_t plat_write(int fd, const void* buf, size_t n);
int plat_ioctl(int fd, unsigned long request, ...);
void* plat_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int plat_munmap(void* addr, size_t length);
// Timeouts in milliseconds of board time. A device's revents are its
// Poll() mask; a wait ends when it becomes readable (NotifyReadiness) or
// at the timeout.
int plat_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms);

#ifdef __cplusplus
}
#endif
