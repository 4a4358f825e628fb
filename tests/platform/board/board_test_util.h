// Shared pieces of the board tests: a private root folder per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/root_fs.h"

namespace plat::board::testing {

class TempRoot {
 public:
  TempRoot() {
    char tmpl[] = "/tmp/board-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    if (!dir) return;
    path_ = dir;
    std::string err;
    EXPECT_TRUE(plat::fs::SetRoot(path_, &err)) << err;
    EXPECT_TRUE(plat::fs::MakeLayout(&err)) << err;
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat::board::testing
