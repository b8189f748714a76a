// A scan display that records what the engine writes into it.
#pragma once

#include <string>

#include "engine/scan_display.h"

namespace varnick::test {

// Stores each text the engine sets in a public field for that role and counts calls, so tests can
// check both the last value written and how often writes happened.
class FakeScanDisplay final : public ScanDisplay {
  public:
    // Returned by isMinimized; a test sets it to see how the engine treats a minimized window.
    bool minimized = false;
    double fileWidth = 1000;  // one unit per character
    std::string caption, status, file, elapsed, remaining, estimated;
    std::string bufferReads, localReads, remoteReads;
    // Counts repaint calls only; the text setters do not add to it.
    int repaints = 0;
    // Raised by the setters of the current file, the three times and the three read counts, but
    // not by the caption or the scan status.
    int detailWrites = 0;

    bool isMinimized() const override { return minimized; }
    void setCaption(const std::string& t) override { caption = t; }
    void repaint() override { ++repaints; }
    void setScanStatus(const std::string& t) override { status = t; }
    void setCurrentFile(const std::string& t) override {
        file = t;
        ++detailWrites;
    }
    double currentFileWidth() const override { return fileWidth; }
    // The width is the character count, in the same units as fileWidth.
    double measureText(const std::string& t) const override { return double(t.size()); }
    void setElapsedTime(const std::string& t) override {
        elapsed = t;
        ++detailWrites;
    }
    void setRemainingTime(const std::string& t) override {
        remaining = t;
        ++detailWrites;
    }
    void setEstimatedTime(const std::string& t) override {
        estimated = t;
        ++detailWrites;
    }
    void setBufferReads(const std::string& t) override {
        bufferReads = t;
        ++detailWrites;
    }
    void setLocalFileReads(const std::string& t) override {
        localReads = t;
        ++detailWrites;
    }
    void setRemoteFileReads(const std::string& t) override {
        remoteReads = t;
        ++detailWrites;
    }
};

}  // namespace varnick::test
