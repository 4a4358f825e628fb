// Shared pieces of the board tests: a private root folder per test.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace plat::board::testing {

class TempRoot : public handset_testing::TempRoot {
 public:
  TempRoot() : handset_testing::TempRoot("board-test") { EXPECT_TRUE(ok()) << error(); }
};

}  // namespace plat::board::testing
