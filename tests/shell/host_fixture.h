// A freshly created equaliser, loaded through the test host.
#pragma once

#include <gtest/gtest.h>

#include "tests/host/test_host.h"

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library.isLoaded()) << library.error();
    ASSERT_NE(host.open(), nullptr);
  }

  static testhost::PluginLibrary library;
  testhost::HostInstance host{library};
};
