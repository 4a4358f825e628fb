// A root folder of its own for one test: a fresh folder under /tmp, set as
// the process's root folder (optionally with the handset's layout), and
// removed with everything in it at the end of the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/root_fs.h"

namespace handset_testing {

class TempRoot {
 public:
  explicit TempRoot(const char* prefix = "handset-test", bool layout = true) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    path_ = tmpl;
    ok_ = plat::fs::SetRoot(path_, &error_) && (!layout || plat::fs::MakeLayout(&error_));
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string error_;
  bool ok_ = false;
};

}  // namespace handset_testing
