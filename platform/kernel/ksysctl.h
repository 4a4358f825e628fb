// sysctl tables and /proc entries. Each leaf of a registered table becomes
// the node "/proc/sys/<dir>/.../<procname>"; each proc entry the node
// "/proc/<name>". Both are also mirrored as plain files under the root
// folder, refreshed after every access through the node and by
// plat::kernel::SyncProcFiles(). Entries of proc_dointvec and proc_dostring
// are mirrored from their registration on; the others, whose reading runs
// their owner's code, from their first access (or the next sync).
#pragma once

#include "platform/kernel/kfs.h"
#include "platform/kernel/ktypes.h"

struct ctl_table;
typedef struct ctl_table ctl_table;

// Reads (write == 0) the value into buffer or parses it from buffer. *lenp
// is the room (or the length) and becomes the bytes handled; *ppos is the
// file position, advanced by them.
typedef int proc_handler(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp,
                         loff_t* ppos);

// A table ends with an entry whose ctl_name and procname are both empty. An
// entry with a child table is a directory; the mode of a leaf decides who
// may read it (0400) or write it (0200).
// Members default to empty, so designated initializers may leave any out.
struct ctl_table {
  int ctl_name = 0;
  const char* procname = nullptr;
  void* data = nullptr;
  int maxlen = 0;
  mode_t mode = 0;
  ctl_table* child = nullptr;
  ::proc_handler* proc_handler = nullptr;
};

// maxlen / sizeof(int) integers, read as "%d" each, tab-separated, with a
// newline; written as whitespace-separated decimal (or 0x hex) numbers.
int proc_dointvec(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp,
                  loff_t* ppos);
// A NUL-terminated string of at most maxlen - 1 characters; a write stops
// at the first newline.
int proc_dostring(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp,
                  loff_t* ppos);

struct ctl_table_header;
// Null when a leaf's node is already taken, or the table is malformed.
struct ctl_table_header* register_sysctl_table(ctl_table* table, int insert_at_head);
void unregister_sysctl_table(struct ctl_table_header* header);

// ---- /proc entries ------------------------------------------------------------

// Fills page (PAGE_SIZE bytes) with the text from offset off on: see
// proc_dir_entry.
typedef int(read_proc_t)(char* page, char** start, off_t off, int count, int* eof, void* data);
typedef int(write_proc_t)(struct file* file, const char __user* buffer, unsigned long count, void* data);

// read_proc writes the whole text into page and returns its length, leaving
// *start null (the platform takes the part from off on), or writes the part
// from off on at *start = page and returns its length; it sets *eof at the
// end. A write needs write_proc and a mode with 0200.
struct proc_dir_entry {
  const char* name;
  mode_t mode;
  read_proc_t* read_proc;
  write_proc_t* write_proc;
  void* data;
  void* plat_;  // the platform's record of the entry
};

// parent null means /proc itself. Null when the name is taken or malformed.
struct proc_dir_entry* create_proc_entry(const char* name, mode_t mode, struct proc_dir_entry* parent);
struct proc_dir_entry* create_proc_read_entry(const char* name, mode_t mode, struct proc_dir_entry* parent,
                                              read_proc_t* read_proc, void* data);
struct proc_dir_entry* proc_mkdir(const char* name, struct proc_dir_entry* parent);
void remove_proc_entry(const char* name, struct proc_dir_entry* parent);
