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

// Opens the log for writing, emptied (closing it first when open). Raises the file error when
// it cannot be opened.
void basOpenLog();
void basCloseLog();

void basLogMsg(const std::string& message);

}  // namespace varnick
