#include "store/log.h"

#include <cerrno>
#include <cstdio>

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
}

void basCloseLog() {
    if (gLogFile) std::fclose(gLogFile);
    gLogFile = nullptr;
    gLogFileNum = 0;
}

void basLogMsg(const std::string& message) {
    if (gLogFileNum < 1 || !gLogFile) {
        basMsgBox(message, vbOKOnly);
        return;
    }
    trapErrors("basLogMsg", TrapStyle::ModMain, [&] {
        const std::string line = formatGeneralDate(basNow()) + " - " + message + "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), gLogFile) != line.size() ||
            std::fflush(gLogFile) != 0)
            raiseErrno(errno);
    });
}

}  // namespace varnick
