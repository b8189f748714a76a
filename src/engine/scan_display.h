// What the engine needs of the scan window during a scan. The scan window registers itself;
// with none registered the scan runs headless and these calls do nothing.
#pragma once

#include <string>

namespace varnick {

class ScanDisplay {
  public:
    virtual ~ScanDisplay() = default;
    virtual bool isMinimized() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // Redraws the status bar and the progress bar from the shared counters.
    virtual void repaint() = 0;
    // The labels that the progress report writes.
    virtual void setScanStatus(const std::string& text) = 0;        // labScanStatus
    virtual void setCurrentFile(const std::string& text) = 0;       // labFile1
    virtual double currentFileWidth() const = 0;                    // labFile1's width
    virtual double measureText(const std::string& text) const = 0;  // labSizer
    virtual void setElapsedTime(const std::string& text) = 0;
    virtual void setRemainingTime(const std::string& text) = 0;
    virtual void setEstimatedTime(const std::string& text) = 0;
    virtual void setBufferReads(const std::string& text) = 0;
    virtual void setLocalFileReads(const std::string& text) = 0;
    virtual void setRemoteFileReads(const std::string& text) = 0;
};

// The registered scan display, or nullptr while none is shown.
ScanDisplay* scanDisplay();
void setScanDisplay(ScanDisplay* display);

}  // namespace varnick
