// The windows that the scan driver shows and closes. The window layer registers an
// implementation; headless every call does nothing.
#pragma once

namespace varnick {

class WindowNavigator {
  public:
    virtual ~WindowNavigator() = default;
    virtual void showScanWindow() = 0;  // not modal; registers the scan display
    virtual void closeScanWindow() = 0;
    virtual void closeMainWindow() = 0;
    virtual void showMainWindow() = 0;     // reloads the profile and its lists
    virtual void showResultsWindow() = 0;  // not modal
};

WindowNavigator* windowNavigator();
void setWindowNavigator(WindowNavigator* navigator);

}  // namespace varnick
