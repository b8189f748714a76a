// A shell service for tests: it records what it was asked to open and answers as told. It is
// installed while it lives.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/api.h"

namespace varnick::test {

class RecordingShell final : public ShellService {
  public:
    RecordingShell() { setShellService(this); }
    ~RecordingShell() override { setShellService(nullptr); }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    ShellOutcome execute(const ShellRequest& r) override {
        requests.push_back(r);
        if (throws) throw std::runtime_error("shell broke");
        return outcome;
    }
    ShellOutcome openAsPlainText(const std::string& path) override {
        asText.push_back(path);
        return textOutcome;
    }

    std::vector<ShellRequest> requests;
    std::vector<std::string> asText;
    ShellOutcome outcome = ShellOutcome::Opened;
    // By default there is no application for plain text.
    ShellOutcome textOutcome = ShellOutcome::Failed;
    bool throws = false;
};

}  // namespace varnick::test
