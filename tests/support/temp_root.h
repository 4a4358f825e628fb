// Folders of their own for one test, removed with everything in them at
// the end of the scope: TempDir is a fresh folder under /tmp (a root
// folder given to another program, or a host folder beside the root);
// TempRoot is a TempDir set as the process's root folder (optionally
// with the handset's layout).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/root_fs.h"

namespace handset_testing {

class TempDir {
 public:
  explicit TempDir(const char* prefix = "handset-test") {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 protected:
  std::string error_;

 private:
  std::string path_;
};

class TempRoot : public TempDir {
 public:
  explicit TempRoot(const char* prefix = "handset-test", bool layout = true) : TempDir(prefix) {
    ok_ = TempDir::ok() && plat::fs::SetRoot(path(), &error_) &&
          (!layout || plat::fs::MakeLayout(&error_));
  }

  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace handset_testing
