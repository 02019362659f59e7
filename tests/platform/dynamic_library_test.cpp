/*
 * Checks the DynamicLibrary wrapper. It loads a shared object by name, then looks up and calls an
 * exported function. It records the error text after each failed step. Moving it hands the loaded
 * handle to another object and leaves the source unloaded.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <utility>

namespace nvkit::platform {
namespace {

using CosineFunction = double (*)(double);

TEST(DynamicLibrary, LoadsAndLooksUpByName) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Load("libm.so.6")) << library.Error();
  const auto cosine = library.Lookup<CosineFunction>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

// A lookup before any Load fails with "no library loaded". A failed Load leaves the object
// unloaded. Each error text names the path or symbol that failed, so a caller can report it as it
// stands.
TEST(DynamicLibrary, ReportsWhatFailed) {
  DynamicLibrary library;
  EXPECT_EQ(library.Symbol("cos"), nullptr);
  EXPECT_EQ(library.Error(), "no library loaded");
  EXPECT_FALSE(library.Load("/nonexistent/NVPROBE.so"));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_NE(library.Error().find("/nonexistent/NVPROBE.so"), std::string::npos);
  ASSERT_TRUE(library.Load("libm.so.6"));
  EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
  EXPECT_NE(library.Error().find("NoSuchExport"), std::string::npos);
}

// Move construction and move assignment both carry the handle over. Close afterwards leaves the
// receiving object unloaded.
TEST(DynamicLibrary, MoveHandsOverTheLoadedLibrary) {
  DynamicLibrary first;
  ASSERT_TRUE(first.Load("libm.so.6"));
  DynamicLibrary second(std::move(first));
  EXPECT_TRUE(second.IsLoaded());
  EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  DynamicLibrary third;
  third = std::move(second);
  EXPECT_NE(third.Lookup<CosineFunction>("cos"), nullptr);
  third.Close();
  EXPECT_FALSE(third.IsLoaded());
}

}  // namespace
}  // namespace nvkit::platform
