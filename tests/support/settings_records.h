// Settings files as tests write them: single records, and whole files that hold a valid record
// of every key of their kind, so that a test looks only at the records it writes itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/tables.h"
#include "store/settings_vars.h"

namespace varnick::test {

inline std::string settingsRecord(const std::string& key, int index, const std::string& value,
                                  const std::string& type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}

// The single-value keys of a profile file with the values of a new profile.
inline const std::vector<std::pair<const char*, std::string>>& newProfileRecords() {
    static const std::vector<std::pair<const char*, std::string>> records = {
        {"Desc", settingsRecord("Desc", 0, "", "S")},
        {"MatchingCriteria", settingsRecord("MatchingCriteria", 0, "C", "S")},
        {"ProcessZip", settingsRecord("ProcessZip", 0, "False", "B")},
        {"ScanHiddenFiles", settingsRecord("ScanHiddenFiles", 0, "False", "B")},
        {"ScanSystemFiles", settingsRecord("ScanSystemFiles", 0, "False", "B")},
        {"SlowNetwork", settingsRecord("SlowNetwork", 0, "False", "B")},
        {"MinimumSize", settingsRecord("MinimumSize", 0, "32", "N")},
        {"MinimumSizeMeasure", settingsRecord("MinimumSizeMeasure", 0, "B", "S")},
        {"MaximumSize", settingsRecord("MaximumSize", 0, "2", "N")},
        {"MaximumSizeMeasure", settingsRecord("MaximumSizeMeasure", 0, "GB", "S")},
        {"ContentMatchingPercent", settingsRecord("ContentMatchingPercent", 0, "100", "N")},
        {"RunMode", settingsRecord("RunMode", 0, "0", "N")},
        {"RestartPointMatchGroup", settingsRecord("RestartPointMatchGroup", 0, "0", "N")},
        {"RestartPointPrimaryFile", settingsRecord("RestartPointPrimaryFile", 0, "0", "N")},
        {"RestartPointSecondaryFile", settingsRecord("RestartPointSecondaryFile", 0, "0", "N")},
        {"RestartPointNumDuplicates", settingsRecord("RestartPointNumDuplicates", 0, "0", "N")},
        {"RestartPoint", settingsRecord("RestartPoint", 0, "0", "N")},
        {"ElapsedTime", settingsRecord("ElapsedTime", 0, "0", "N")},
        {"MatchNum", settingsRecord("MatchNum", 0, "-1", "N")},
        {"NumDuplicates", settingsRecord("NumDuplicates", 0, "-1", "N")},
    };
    return records;
}

// The single-value keys of "global.settings" that have defaults, with them (the temp path
// relative: the "temp" directory of the program's directory).
inline const std::vector<std::pair<const char*, std::string>>& defaultGlobalRecords() {
    static const std::vector<std::pair<const char*, std::string>> records = {
        {"NumberOfFileBuffers", settingsRecord("NumberOfFileBuffers", 0, "500", "N")},
        {"FileBufferSize", settingsRecord("FileBufferSize", 0, "8192", "N")},
        {"TransferMaxDiskSpace", settingsRecord("TransferMaxDiskSpace", 0, "50", "N")},
        {"TransferMaxDiskSpaceMeasure",
         settingsRecord("TransferMaxDiskSpaceMeasure", 0, "MB", "S")},
        {"TransferFileLocally", settingsRecord("TransferFileLocally", 0, "True", "B")},
        {"TempPath", settingsRecord("TempPath", 0, "temp", "S")},
        {"HelpPanel", settingsRecord("HelpPanel", 0, "False", "B")},
        {"ResultsNumberEachBlock", settingsRecord("ResultsNumberEachBlock", 0, "True", "B")},
        {"ResultsBlockMarkers", settingsRecord("ResultsBlockMarkers", 0, "True", "B")},
        {"ResultsLaunch", settingsRecord("ResultsLaunch", 0, "True", "B")},
    };
    return records;
}

// Whether a record of the key begins anywhere in the bytes of a settings file.
inline bool holdsKey(const std::string& bytes, const std::string& key) {
    const std::string field = key + "\t";
    if (bytes.compare(0, field.size(), field) == 0) return true;
    return bytes.find("\r" + field) != std::string::npos;
}

// The records, after a record of every key of the list that they do not hold.
inline std::string completedWith(const std::vector<std::pair<const char*, std::string>>& all,
                                 const std::string& records) {
    std::string bytes;
    for (const auto& [key, record] : all)
        if (!holdsKey(records, key)) bytes += record;
    return bytes + records;
}

// Values in memory that neither the files nor the defaults hold (the opposite of the default
// for a Boolean), as another profile or the start-up leave them.
inline void poisonSettings() {
    gProfileDesc = "other";
    gMatchingCriteria = "";
    gProcessZip = gScanHiddenFiles = gScanSystemFiles = gSlowNetwork = true;
    gMinimumSize = gMaximumSize = 0;
    gMinimumSizeMeasure = gMaximumSizeMeasure = gTransferMaxDiskSpaceMeasure = "";
    gContentMatchingPercent = 0;
    gRunMode = 5;
    gRestartPointMatchGroup = gRestartPointPrimaryFile = gRestartPointSecondaryFile = 3;
    gRestartPointNumDuplicates = 3;
    gRestartPoint = 2;
    gRestartPointSettings = "other";
    gElapsedTime = 3;
    gMatchNum = gNumDuplicates = 3;
    gNumberOfFileBuffers = gFileBufferSize = gTransferMaxDiskSpace = 0;
    gTransferFileLocally = gResultsNumberEachBlock = gResultsBlockMarkers = gResultsLaunch = false;
    gHelpPanel = true;
    gTempPath.clear();
    gResultsOutputFormat = gResultsOutputDirectory = gResultsOutputFile = "other";
    gResultsBlockIndicator[1] = gResultsBlockIndicator[2] = "other";
    gProfileDirs.redim(3, false);
    gProfileDirs[1] = {"/other", "X", "99", false};
}

// A profile file of the records, after a new profile's record of every key they lack.
inline std::string completeProfileFile(const std::string& records) {
    return completedWith(newProfileRecords(), records);
}

// A "global.settings" of the records, after the default record of every key they lack.
inline std::string completeGlobalFile(const std::string& records) {
    return completedWith(defaultGlobalRecords(), records);
}

}  // namespace varnick::test
