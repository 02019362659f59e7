// A suite of widget tests sharing one Qt application: made before the first test, gone after the
// last. Each test first checks that widgets can be made in this process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "dialogs/common/application_guard.h"

namespace nvkit::dialogs::testing {

class QtApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application_ = std::make_unique<ApplicationGuard>(); }
  static void TearDownTestSuite() { application_.reset(); }
  void SetUp() override { ASSERT_TRUE(application_->Ready()) << application_->Error(); }

 private:
  static inline std::unique_ptr<ApplicationGuard> application_;
};

}  // namespace nvkit::dialogs::testing
