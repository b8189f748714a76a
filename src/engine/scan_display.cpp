/*
 * Keeps the scan display and the window navigator as plain pointers. The setters overwrite them,
 * the getters return them, and both are nullptr until set. Nothing here deletes them.
 */
#include "engine/scan_display.h"
#include "engine/navigation.h"

namespace varnick {

namespace {
ScanDisplay* gScanDisplay = nullptr;
WindowNavigator* gNavigator = nullptr;
}  // namespace

ScanDisplay* scanDisplay() {
    return gScanDisplay;
}
void setScanDisplay(ScanDisplay* display) {
    gScanDisplay = display;
}

WindowNavigator* windowNavigator() {
    return gNavigator;
}
void setWindowNavigator(WindowNavigator* navigator) {
    gNavigator = navigator;
}

}  // namespace varnick
