// A profile over a generated tree, ready to be scanned headless, and helpers to read the sets
// a scan found.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "common/datetime.h"
#include "support/fake_navigator.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick::test {

// Every duplicate set of the file table, each as the sorted full paths of its files.
using SetsOfPaths = std::set<std::set<std::string>>;
SetsOfPaths duplicateSets();

// Both lists files of the current profile (.files, then .dir), each without its first record
// (the generation stamp, new at every save).
std::string savedListsWithoutGeneration();

class ScanFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the tree (below tree()).
    void file(const std::string& relative, const std::string& content);
    std::string tree() const { return home.path() + "/tree"; }
    // A new scan with the current settings.
    void scanNew();
    // Reloads the profile and its lists from disk, as choosing the profile does, and continues;
    // change, when given, runs between the reload and the continue (settings edited meanwhile).
    void reloadAndContinue(const std::function<void()>& change = {});

    TestHome home;
    ScriptedMessageService messages;
    ManualClock clock{DateTime::fromCivil({2026, 6, 1, 12, 0, 0})};
    FakeNavigator navigator;
};

}  // namespace varnick::test
