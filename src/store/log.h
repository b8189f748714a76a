// The program's log: one line per event, "date time - message", CR LF. While no log is open
// the same messages are shown in message boxes.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// The file number of the open log; below 1 = no log is open.
extern int16_t gLogFileNum;

// gProgramDir + "/" + the program's file name + ".log".
std::string basLogFilePath();

// Opens the log for writing, emptied (closing it first when open), and writes the lines kept
// from the loads since it was last opened (LogLoadLines). Raises the file error when it cannot
// be opened.
void basOpenLog();
void basCloseLog();

void basLogMsg(const std::string& message);

// While one lives, the lines logged (or shown while no log is open) are also kept for the log
// of the next scan: a scan start empties the log, and the reports of the load of the settings
// and lists that the scan runs with (values out of range, dropped entries) must survive it. A
// load forgets the lines of the earlier load of the same source; guards nest, and the lines go
// to the innermost one's source.
class LogLoadLines {
  public:
    enum Source { Global, Profile };
    explicit LogLoadLines(Source source);
    ~LogLoadLines();
    LogLoadLines(const LogLoadLines&) = delete;
    LogLoadLines& operator=(const LogLoadLines&) = delete;

    // Forgets every kept line (a reset of the program's state).
    static void clear();

  private:
    int outer_;  // the enclosing guard's source, -1 for none
};

}  // namespace varnick
