#include "store/log.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "identity.h"

namespace varnick {

int16_t gLogFileNum = 0;

namespace {
std::FILE* gLogFile = nullptr;

// The lines kept by LogLoadLines, per source, and the source of the innermost guard (-1: none).
std::vector<std::string> gKeptLines[2];
int gKeepingSource = -1;

// Writes one whole line to the open log; raises the file error.
void writeLine(const std::string& line) {
    if (std::fwrite(line.data(), 1, line.size(), gLogFile) != line.size() ||
        std::fflush(gLogFile) != 0)
        raiseErrno(errno);
}
}  // namespace

LogLoadLines::LogLoadLines(Source source) : outer_(gKeepingSource) {
    // A guard inside one of the same source belongs to the same load.
    if (outer_ != source) gKeptLines[source].clear();
    gKeepingSource = source;
}

LogLoadLines::~LogLoadLines() {
    gKeepingSource = outer_;
}

void LogLoadLines::clear() {
    for (auto& lines : gKeptLines) lines.clear();
    gKeepingSource = -1;
}

std::string basLogFilePath() {
    return gProgramDir + "/" + identity::kExeName + ".log";
}

void basOpenLog() {
    basCloseLog();
    std::FILE* f = std::fopen(basLogFilePath().c_str(), "wb");
    if (!f) raiseErrno(errno);
    gLogFile = f;
    gLogFileNum = 1;
    for (auto& lines : gKeptLines) {
        for (const std::string& line : lines) writeLine(line);
        lines.clear();  // written once: the next scan has its own loads
    }
}

void basCloseLog() {
    if (gLogFile) std::fclose(gLogFile);
    gLogFile = nullptr;
    gLogFileNum = 0;
}

void basLogMsg(const std::string& message) {
    const bool open = gLogFileNum >= 1 && gLogFile;
    if (!open && gKeepingSource < 0) {
        basMsgBox(message, vbOKOnly);
        return;
    }
    const std::string line = formatGeneralDate(basNow()) + " - " + message + "\r\n";
    if (gKeepingSource >= 0) gKeptLines[gKeepingSource].push_back(line);
    if (!open) {
        basMsgBox(message, vbOKOnly);
        return;
    }
    trapErrors("basLogMsg", TrapStyle::ModMain, [&] { writeLine(line); });
}

}  // namespace varnick
