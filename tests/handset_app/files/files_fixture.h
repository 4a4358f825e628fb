// A private root folder for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/root_fs.h"

namespace files_testing {

class RootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/files-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Host path of a handset path.
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void MakeDir(const std::string& p) const { std::filesystem::create_directories(Host(p)); }
  void MakeFile(const std::string& p, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Host(p)).parent_path());
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::string root_;
};

}  // namespace files_testing
