// A window navigator that records which windows the engine asked for.
#pragma once

#include <string>
#include <vector>

#include "engine/navigation.h"

namespace varnick::test {

class FakeNavigator final : public WindowNavigator {
  public:
    std::vector<std::string> calls;
    void showScanWindow() override { calls.push_back("showScan"); }
    void closeScanWindow() override { calls.push_back("closeScan"); }
    void closeMainWindow() override { calls.push_back("closeMain"); }
    void showMainWindow() override { calls.push_back("showMain"); }
    void showResultsWindow() override { calls.push_back("showResults"); }
};

}  // namespace varnick::test
