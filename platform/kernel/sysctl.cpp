// sysctl tables and /proc entries as device nodes, with their copies under
// the root folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/board/device.h"
#include "platform/fs/root_fs.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/loader.h"

namespace plat::kernel::detail {
namespace {

constexpr size_t kProcBlock = PAGE_SIZE - 1024;  // read_proc gets at most this much room
constexpr size_t kMaxText = 1 << 20;            // cap of a mirrored text
constexpr int kMaxDepth = 8;                    // of nested sysctl tables

bool ValidComponent(const std::string& c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos;
}

bool ValidRelPath(const std::string& p) {
  size_t i = 0;
  for (;;) {
    size_t j = p.find('/', i);
    if (!ValidComponent(p.substr(i, j == std::string::npos ? std::string::npos : j - i))) return false;
    if (j == std::string::npos) return true;
    i = j + 1;
  }
}

// A /proc or /proc/sys node. Calls are serialized; once retired, the node
// fails them (open files outlive their entry).
class ProcNode : public board::Device {
 public:
  using Device::Device;

  void Retire() {
    std::lock_guard<std::mutex> lk(mu_);
    gone_ = true;
  }

  void Refresh() {
    std::lock_guard<std::mutex> lk(mu_);
    if (!gone_) RefreshLocked();
  }

  int Open(board::OpenFile& f) override {
    std::lock_guard<std::mutex> lk(mu_);
    if (gone_) return -ENOENT;
    int acc = f.flags() & O_ACCMODE;
    bool want_read = acc != O_WRONLY;
    bool want_write = acc != O_RDONLY;
    mode_t mode = Mode();
    if ((want_read && (mode & 0400) == 0) || (want_write && (mode & 0200) == 0)) return -EACCES;
    auto* filp = new struct file();
    filp->f_flags = static_cast<unsigned>(f.flags());
    filp->f_mode = (want_read ? FMODE_READ : 0U) | (want_write ? FMODE_WRITE : 0U);
    f.priv = filp;
    return 0;
  }

  int Release(board::OpenFile& f) override {
    delete static_cast<struct file*>(f.priv);
    f.priv = nullptr;
    return 0;
  }

  ssize_t Read(board::OpenFile& f, void* buf, size_t n) override {
    auto* filp = static_cast<struct file*>(f.priv);
    if (filp == nullptr || (filp->f_mode & FMODE_READ) == 0) return -EBADF;
    std::lock_guard<std::mutex> lk(mu_);
    if (gone_) return -EIO;
    ssize_t r = DoRead(filp, buf, n);
    RefreshLocked();
    return r;
  }

  ssize_t Write(board::OpenFile& f, const void* buf, size_t n) override {
    auto* filp = static_cast<struct file*>(f.priv);
    if (filp == nullptr || (filp->f_mode & FMODE_WRITE) == 0) return -EBADF;
    std::lock_guard<std::mutex> lk(mu_);
    if (gone_) return -EIO;
    ssize_t r = DoWrite(filp, buf, n);
    RefreshLocked();
    return r;
  }

  unsigned Poll(board::OpenFile& f) override { return POLLIN | POLLRDNORM | POLLOUT | POLLWRNORM; }

  // True when reading the entry runs no code of its owner's: its copy can
  // be written at registration. Other entries get theirs at first access.
  virtual bool PlainData() { return false; }

 protected:
  virtual mode_t Mode() = 0;
  virtual ssize_t DoRead(struct file* filp, void* buf, size_t n) = 0;
  virtual ssize_t DoWrite(struct file* filp, const void* buf, size_t n) = 0;
  virtual std::string Text() = 0;

 private:
  void RefreshLocked() {
    std::string t = Text();
    WriteMirror(node(), &t);
  }

  std::mutex mu_;
  bool gone_ = false;
};

class SysctlNode : public ProcNode {
 public:
  SysctlNode(std::string node, ctl_table* t) : ProcNode(std::move(node)), t_(t) {}

  bool PlainData() override { return t_->proc_handler == &proc_dointvec || t_->proc_handler == &proc_dostring; }

 protected:
  mode_t Mode() override { return t_->mode; }

  ssize_t DoRead(struct file* filp, void* buf, size_t n) override {
    size_t len = n;
    int r = t_->proc_handler(t_, 0, filp, buf, &len, &filp->f_pos);
    return r < 0 ? r : static_cast<ssize_t>(len);
  }

  ssize_t DoWrite(struct file* filp, const void* buf, size_t n) override {
    size_t len = n;
    int r = t_->proc_handler(t_, 1, filp, const_cast<void*>(buf), &len, &filp->f_pos);
    return r < 0 ? r : static_cast<ssize_t>(len);
  }

  std::string Text() override {
    struct file tmp {};
    tmp.f_mode = FMODE_READ;
    std::string buf(PAGE_SIZE, '\0');
    size_t len = buf.size();
    loff_t pos = 0;
    if (t_->proc_handler(t_, 0, &tmp, buf.data(), &len, &pos) < 0) return "";
    buf.resize(std::min(len, buf.size()));
    return buf;
  }

 private:
  ctl_table* t_;
};

// read_proc's protocol: the whole text at page (start left null), or the
// part from off on at start (inside page).
ssize_t ReadProc(proc_dir_entry* de, loff_t* ppos, char* buf, size_t nbytes) {
  if (de->read_proc == nullptr) return 0;
  std::vector<char> page(PAGE_SIZE);
  ssize_t total = 0;
  int eof = 0;
  while (nbytes > 0 && eof == 0) {
    if (*ppos > INT_MAX) break;
    size_t count = std::min(nbytes, kProcBlock);
    char* start = nullptr;
    int n = de->read_proc(page.data(), &start, static_cast<off_t>(*ppos), static_cast<int>(count), &eof, de->data);
    if (n == 0) break;
    if (n < 0) {
      if (total == 0) total = n;
      break;
    }
    size_t got = std::min(static_cast<size_t>(n), page.size());
    const char* from;
    if (start == nullptr) {
      if (static_cast<size_t>(*ppos) >= got) break;
      got -= static_cast<size_t>(*ppos);
      from = page.data() + *ppos;
    } else if (start >= page.data() && start < page.data() + page.size()) {
      got = std::min(got, static_cast<size_t>(page.data() + page.size() - start));
      from = start;
    } else {
      printk(KERN_ERR "proc: %s: read_proc set start outside the page\n", de->name);
      if (total == 0) total = -EIO;
      break;
    }
    got = std::min(got, count);
    if (UserWrite(buf, from, got) != 0) {
      if (total == 0) total = -EFAULT;
      break;
    }
    *ppos += static_cast<loff_t>(got);
    buf += got;
    nbytes -= got;
    total += static_cast<ssize_t>(got);
  }
  return total;
}

class ProcEntryNode : public ProcNode {
 public:
  ProcEntryNode(std::string node, proc_dir_entry* de) : ProcNode(std::move(node)), de_(de) {}

 protected:
  mode_t Mode() override { return de_->mode; }

  ssize_t DoRead(struct file* filp, void* buf, size_t n) override {
    return ReadProc(de_, &filp->f_pos, static_cast<char*>(buf), n);
  }

  ssize_t DoWrite(struct file* filp, const void* buf, size_t n) override {
    if (de_->write_proc == nullptr) return -EIO;
    return de_->write_proc(filp, static_cast<const char*>(buf), n, de_->data);
  }

  std::string Text() override {
    std::string out;
    loff_t pos = 0;
    char chunk[1024];
    while (out.size() < kMaxText) {
      ssize_t r = ReadProc(de_, &pos, chunk, sizeof chunk);
      if (r <= 0) break;
      out.append(chunk, static_cast<size_t>(r));
    }
    return out;
  }

 private:
  proc_dir_entry* de_;
};

struct ProcRecord {
  std::string name;
  std::string path;  // handset path
  bool dir = false;
  std::shared_ptr<ProcNode> node;
};

struct ProcTables {
  std::mutex mu;
  std::vector<std::shared_ptr<ProcNode>> nodes;  // every live node
  std::map<std::string, proc_dir_entry*> entries;  // by handset path
};

ProcTables& PT() {
  static ProcTables* t = new ProcTables();
  return *t;
}

void AddNodes(const std::vector<std::shared_ptr<ProcNode>>& nodes) {
  std::lock_guard<std::mutex> lk(PT().mu);
  PT().nodes.insert(PT().nodes.end(), nodes.begin(), nodes.end());
}

// Removes the folders of handset_path's copy that became empty, up to /proc.
void PruneDirs(const std::string& handset_path) {
  if (!fs::HasRoot()) return;
  const std::string stop = "/proc";
  std::string dir = handset_path;
  for (;;) {
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return;
    dir.resize(slash);
    if (dir.size() <= stop.size() || fs::RemoveDir(dir) != 0) return;
  }
}

void RemoveNodes(const std::vector<std::shared_ptr<ProcNode>>& nodes) {
  {
    std::lock_guard<std::mutex> lk(PT().mu);
    auto& all = PT().nodes;
    for (auto& n : nodes) all.erase(std::remove(all.begin(), all.end(), n), all.end());
  }
  for (auto& n : nodes) {
    n->Retire();
    board::UnregisterDevice(n->node());
    WriteMirror(n->node(), nullptr);
    PruneDirs(n->node());
  }
}

bool Walk(ctl_table* table, const std::string& dir, int depth, std::vector<std::shared_ptr<ProcNode>>* made) {
  if (depth > kMaxDepth) {
    printk(KERN_ERR "sysctl: %s: tables nested too deep\n", dir.c_str());
    return false;
  }
  for (ctl_table* e = table; e->ctl_name != 0 || e->procname != nullptr; ++e) {
    if (e->procname == nullptr) continue;
    if (!ValidComponent(e->procname)) {
      printk(KERN_ERR "sysctl: bad name \"%s\" in %s\n", e->procname, dir.c_str());
      return false;
    }
    std::string path = dir + "/" + e->procname;
    if (e->child != nullptr) {
      if (!Walk(e->child, path, depth + 1, made)) return false;
      continue;
    }
    if (e->proc_handler == nullptr) {
      printk(KERN_WARNING "sysctl: %s has no handler, not registered\n", path.c_str());
      continue;
    }
    auto node = std::make_shared<SysctlNode>(path, e);
    if (!board::RegisterDevice(node)) {
      printk(KERN_ERR "sysctl: %s is registered already\n", path.c_str());
      return false;
    }
    made->push_back(node);
  }
  return true;
}

std::string EntryPath(const char* name, proc_dir_entry* parent) {
  if (name == nullptr || !ValidRelPath(name)) return "";
  std::string base = "/proc";
  if (parent != nullptr) {
    auto* rec = static_cast<ProcRecord*>(parent->plat_);
    if (rec == nullptr || !rec->dir) return "";
    base = rec->path;
  }
  return base + "/" + name;
}

proc_dir_entry* NewEntry(const char* name, mode_t mode, proc_dir_entry* parent, bool dir, read_proc_t* read_proc,
                         void* data) {
  std::string path = EntryPath(name, parent);
  if (path.empty()) return nullptr;
  auto* rec = new ProcRecord();
  rec->name = name;
  rec->path = path;
  rec->dir = dir;
  auto* de = new proc_dir_entry();
  de->name = rec->name.c_str();
  de->mode = (mode & 0777) == 0 ? (dir ? 0555 : 0444) : mode;
  de->read_proc = read_proc;
  de->data = data;
  de->plat_ = rec;
  {
    std::lock_guard<std::mutex> lk(PT().mu);
    if (PT().entries.count(path) != 0) {
      delete de;
      delete rec;
      return nullptr;
    }
    PT().entries[path] = de;
  }
  if (!dir) {
    rec->node = std::make_shared<ProcEntryNode>(path, de);
    if (!board::RegisterDevice(rec->node)) {
      std::lock_guard<std::mutex> lk(PT().mu);
      PT().entries.erase(path);
      delete de;
      delete rec;
      return nullptr;
    }
    AddNodes({rec->node});
  } else if (fs::HasRoot()) {
    std::string err;
    fs::MakeFolders(path, 0755, &err);
  }
  return de;
}

}  // namespace

void WriteMirror(const std::string& handset_path, const std::string* text) {
  if (!fs::HasRoot()) return;
  if (text == nullptr) {
    fs::Unlink(handset_path);
    return;
  }
  // A copy for readers of the folder; it need not survive a crash.
  fs::ReplaceFile(handset_path, *text, 0444, false);
}

}  // namespace plat::kernel::detail

struct ctl_table_header {
  std::vector<std::shared_ptr<plat::kernel::detail::ProcNode>> nodes;
};

namespace plat::kernel {

void SyncProcFiles() {
  std::vector<std::shared_ptr<detail::ProcNode>> nodes;
  {
    std::lock_guard<std::mutex> lk(detail::PT().mu);
    nodes = detail::PT().nodes;
  }
  for (auto& n : nodes) n->Refresh();
}

}  // namespace plat::kernel

// ---- sysctl ------------------------------------------------------------------------

struct ctl_table_header* register_sysctl_table(ctl_table* table, int insert_at_head) {
  if (table == nullptr) return nullptr;
  auto* h = new ctl_table_header();
  if (!plat::kernel::detail::Walk(table, "/proc/sys", 0, &h->nodes)) {
    for (auto& n : h->nodes) plat::board::UnregisterDevice(n->node());
    delete h;
    return nullptr;
  }
  plat::kernel::detail::AddNodes(h->nodes);
  for (auto& n : h->nodes) {
    if (n->PlainData()) n->Refresh();
  }
  return h;
}

void unregister_sysctl_table(struct ctl_table_header* header) {
  if (header == nullptr) return;
  plat::kernel::detail::RemoveNodes(header->nodes);
  delete header;
}

namespace {

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\0'; }

}  // namespace

int proc_dointvec(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  if (ctl->data == nullptr || ctl->maxlen < static_cast<int>(sizeof(int)) || *lenp == 0 || (*ppos != 0 && !write)) {
    *lenp = 0;
    return 0;
  }
  auto* vals = static_cast<int*>(ctl->data);
  const size_t count = static_cast<size_t>(ctl->maxlen) / sizeof(int);
  if (!write) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
      if (i != 0) s += '\t';
      s += std::to_string(vals[i]);
    }
    s += '\n';
    size_t len = std::min(*lenp, s.size());
    if (copy_to_user(buffer, s.data(), len) != 0) return -EFAULT;
    *lenp = len;
    *ppos += static_cast<loff_t>(len);
    return 0;
  }
  size_t len = std::min(*lenp, static_cast<size_t>(PAGE_SIZE));
  std::string text(len, '\0');
  if (copy_from_user(text.data(), buffer, len) != 0) return -EFAULT;
  std::vector<int> parsed;
  size_t i = 0;
  for (;;) {
    while (i < len && Blank(text[i])) ++i;
    if (i == len || parsed.size() == count) break;
    const char* begin = text.c_str() + i;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(begin, &end, 0);
    if (end == begin || errno != 0 || v < INT_MIN || v > INT_MAX || !Blank(*end)) return -EINVAL;
    parsed.push_back(static_cast<int>(v));
    i += static_cast<size_t>(end - begin);
  }
  if (parsed.empty()) return -EINVAL;
  std::copy(parsed.begin(), parsed.end(), vals);
  *ppos += static_cast<loff_t>(*lenp);
  return 0;
}

int proc_dostring(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  if (ctl->data == nullptr || ctl->maxlen <= 0 || *lenp == 0 || (*ppos != 0 && !write)) {
    *lenp = 0;
    return 0;
  }
  auto* data = static_cast<char*>(ctl->data);
  const size_t maxlen = static_cast<size_t>(ctl->maxlen);
  if (write) {
    size_t room = std::min(*lenp, maxlen - 1);
    std::string text(room, '\0');
    if (copy_from_user(text.data(), buffer, room) != 0) return -EFAULT;
    size_t n = 0;
    while (n < room && text[n] != '\n' && text[n] != '\0') ++n;
    std::memcpy(data, text.data(), n);
    data[n] = '\0';
    *ppos += static_cast<loff_t>(*lenp);
    return 0;
  }
  std::string s(data, strnlen(data, maxlen));
  s += '\n';
  size_t len = std::min(*lenp, s.size());
  if (copy_to_user(buffer, s.data(), len) != 0) return -EFAULT;
  *lenp = len;
  *ppos += static_cast<loff_t>(len);
  return 0;
}

// ---- /proc entries -------------------------------------------------------------------

struct proc_dir_entry* create_proc_entry(const char* name, mode_t mode, struct proc_dir_entry* parent) {
  return plat::kernel::detail::NewEntry(name, mode, parent, false, nullptr, nullptr);
}

struct proc_dir_entry* create_proc_read_entry(const char* name, mode_t mode, struct proc_dir_entry* parent,
                                              read_proc_t* read_proc, void* data) {
  return plat::kernel::detail::NewEntry(name, mode, parent, false, read_proc, data);
}

struct proc_dir_entry* proc_mkdir(const char* name, struct proc_dir_entry* parent) {
  return plat::kernel::detail::NewEntry(name, 0555, parent, true, nullptr, nullptr);
}

void remove_proc_entry(const char* name, struct proc_dir_entry* parent) {
  using namespace plat::kernel::detail;
  std::string path = EntryPath(name, parent);
  if (path.empty()) return;
  proc_dir_entry* de = nullptr;
  {
    std::lock_guard<std::mutex> lk(PT().mu);
    auto it = PT().entries.find(path);
    if (it == PT().entries.end()) return;
    de = it->second;
    PT().entries.erase(it);
  }
  auto* rec = static_cast<ProcRecord*>(de->plat_);
  if (rec->node != nullptr) {
    RemoveNodes({rec->node});
  } else if (plat::fs::HasRoot()) {
    plat::fs::RemoveDir(path);
  }
  delete rec;
  delete de;
}
