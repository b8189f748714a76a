#include "store/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/api.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/tables.h"
#include "store/log.h"
#include "store/setting_ranges.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;
constexpr int32_t kProfileDirSlots = 128;
// The classic error of a file name that cannot be used.
constexpr int32_t errBadFileName = 52;

[[noreturn]] void raiseBadFileName() {
    throw VbError(errBadFileName, "Bad file name or number");
}

[[noreturn]] void raiseErrnoOr(int fallback) {
    raiseErrno(errno != 0 ? errno : fallback);
}

// ---- Numbers as the reader takes them ---------------------------------------------------

// A number read from a value: blanks around it, an optional sign, digits with an optional
// decimal point, an optional exponent. Whole numbers are kept exactly.
using Number = NumberText;

int16_t toInt16(const Number& n) {
    return static_cast<int16_t>(n.toInteger(INT16_MIN, INT16_MAX));
}
int32_t toInt32(const Number& n) {
    return static_cast<int32_t>(n.toInteger(INT32_MIN, INT32_MAX));
}
int64_t toInt64(const Number& n) {
    return n.toInteger(INT64_MIN, INT64_MAX);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "True", "False" (any case) or a number, 0 meaning False; anything else is a type mismatch.
bool toBoolean(const std::string& value) {
    const std::string_view v = basTrimBlanks(value);
    if (equalsNoCase(v, "True")) return true;
    if (equalsNoCase(v, "False")) return false;
    Number n;
    if (!basParseNumber(value, n)) raise(errTypeMismatch);
    return n.integral ? n.whole != 0 : n.real != 0.0;
}

int16_t indexFromText(const std::string& text) {
    if (text.empty()) return 0;
    Number n;
    if (!basParseNumber(text, n)) raise(errTypeMismatch);
    return toInt16(n);
}

int16_t indexForWriting(int32_t i) {
    if (i < INT16_MIN || i > INT16_MAX) raise(errOverflow);
    return static_cast<int16_t>(i);
}

// ---- Reading and writing records -------------------------------------------------------

// Reads one record's fields as text, the value as written (an empty number stays empty); tabs
// counts the TABs met (3 in a record as written). True when the end of the file was met before
// the record's CR; the fields then hold what was read and the type stays empty.
bool readRecord(SettingsFile& file, std::string& key, std::string& indexText, std::string& value,
                std::string& type, int& tabs) {
    tabs = 0;
    key.clear();
    indexText.clear();
    value.clear();
    type.clear();
    std::string typeText;
    std::string* const fields[4] = {&key, &indexText, &value, &typeText};
    int field = 0;
    for (;;) {
        const int c = file.readByte();
        if (c < 0) return true;
        if (c == '\r') {
            type = std::move(typeText);
            if (indexText.empty()) indexText = "0";
            return false;
        }
        if (c == '\t') ++tabs;
        if (c == '\t' && field < 3) {
            ++field;
        } else {
            fields[field]->push_back(static_cast<char>(c));
        }
    }
}

void writeText(SettingsFile& f, const char* key, int16_t index, std::string& value) {
    basConfigWrite(f, key, index, value, stString);
}
void writeNumber(SettingsFile& f, const char* key, int64_t number) {
    std::string v = std::to_string(number);
    basConfigWrite(f, key, 0, v, stNumber);
}
// A directory path; one that cannot be read back as written stops the save.
void writePath(SettingsFile& f, const char* key, int16_t index, std::string& path) {
    if (!basPathIsStorable(path)) throw VbError(errInvalidCall, basUnstorablePathMessage(path));
    writeText(f, key, index, path);
}
void writeBoolean(SettingsFile& f, const char* key, int16_t index, bool b) {
    std::string v = b ? "True" : "False";
    basConfigWrite(f, key, index, v, stBoolean);
}

// ---- Keys ---------------------------------------------------------------------------------

enum class FileKind { Profile, Global };

ProfileDirSpec& profileDirSlot(int32_t index) {
    if (index > gProfileDirs.ubound()) gProfileDirs.redim(index, true);
    return gProfileDirs[index];
}

void growFileTypes(int32_t index) {
    if (index > gFileTypeDescriptions.ubound()) gFileTypeDescriptions.redim(index, true);
    if (index > gFileTypesList.ubound()) gFileTypesList.redim(index, true);
}

// What a record brings to the variable of its key.
struct Record {
    int16_t index;
    const std::string& value;
    const Number& number;
};

// How a key's value is checked before it is used.
enum class ValueKind {
    Text,      // any text
    Number,    // a number within its range (setting_ranges.h)
    Measure,   // one of the four size units
    Boolean,   // "True", "False" or a number
    Criteria,  // the letters N, C, S, read ignoring case
    Path,      // a directory: not empty
};

struct KeyRule {
    const char* key;
    void (*apply)(const Record&);
    ValueKind kind = ValueKind::Text;
    // The value that a file without the key, or with a damaged record of it, gives the setting
    // (numbers and size units: the default of their range); nullptr: none, the setting keeps
    // what it has (a list, or a text that the load presets).
    const char* fallback = nullptr;
    // A list key: its slots run from 1 to this; 0 for a single value.
    int32_t slots = 0;
};

// The keys of a profile file and what each sets.
const KeyRule kProfileKeys[] = {
    {"Desc", [](const Record& r) { gProfileDesc = r.value; }, ValueKind::Text, ""},
    {"MatchingCriteria", [](const Record& r) { gMatchingCriteria = r.value; }, ValueKind::Criteria,
     mcContent},
    {"ProcessZip", [](const Record& r) { gProcessZip = toBoolean(r.value); }, ValueKind::Boolean,
     "False"},
    {"ScanHiddenFiles", [](const Record& r) { gScanHiddenFiles = toBoolean(r.value); },
     ValueKind::Boolean, "False"},
    {"ScanSystemFiles", [](const Record& r) { gScanSystemFiles = toBoolean(r.value); },
     ValueKind::Boolean, "False"},
    {"SlowNetwork", [](const Record& r) { gSlowNetwork = toBoolean(r.value); }, ValueKind::Boolean,
     "False"},
    {"MinimumSize", [](const Record& r) { gMinimumSize = toInt32(r.number); }, ValueKind::Number},
    {"MinimumSizeMeasure", [](const Record& r) { gMinimumSizeMeasure = r.value; },
     ValueKind::Measure},
    {"MaximumSize", [](const Record& r) { gMaximumSize = toInt32(r.number); }, ValueKind::Number},
    {"MaximumSizeMeasure", [](const Record& r) { gMaximumSizeMeasure = r.value; },
     ValueKind::Measure},
    {"ContentMatchingPercent", [](const Record& r) { gContentMatchingPercent = toInt16(r.number); },
     ValueKind::Number},
    {"RunMode", [](const Record& r) { gRunMode = toInt16(r.number); }, ValueKind::Number},
    {"RestartPointMatchGroup", [](const Record& r) { gRestartPointMatchGroup = toInt32(r.number); },
     ValueKind::Number},
    {"RestartPointPrimaryFile",
     [](const Record& r) { gRestartPointPrimaryFile = toInt32(r.number); }, ValueKind::Number},
    {"RestartPointSecondaryFile",
     [](const Record& r) { gRestartPointSecondaryFile = toInt32(r.number); }, ValueKind::Number},
    {"RestartPointNumDuplicates",
     [](const Record& r) { gRestartPointNumDuplicates = toInt32(r.number); }, ValueKind::Number},
    {"RestartPoint", [](const Record& r) { gRestartPoint = toInt16(r.number); }, ValueKind::Number},
    {"RestartPointSettings", [](const Record& r) { gRestartPointSettings = r.value; }},
    {"ElapsedTime", [](const Record& r) { gElapsedTime = toInt64(r.number); }, ValueKind::Number},
    {"MatchNum", [](const Record& r) { gMatchNum = toInt32(r.number); }, ValueKind::Number},
    {"NumDuplicates", [](const Record& r) { gNumDuplicates = toInt32(r.number); },
     ValueKind::Number},
    {"ListsGeneration", [](const Record& r) { gListsGeneration = r.value; }},
    {"Dir", [](const Record& r) { profileDirSlot(r.index).Dir = r.value; }, ValueKind::Text,
     nullptr, kMaxSettingsListIndex},
    {"IncludeExclude", [](const Record& r) { profileDirSlot(r.index).IncludeExclude = r.value; },
     ValueKind::Text, nullptr, kMaxSettingsListIndex},
    {"IncludeExtensions",
     [](const Record& r) { profileDirSlot(r.index).IncludeExtensions = r.value; }, ValueKind::Text,
     nullptr, kMaxSettingsListIndex},
    // A damaged flag takes what the directory-entry dialog starts with.
    {"RecurseSubDirs",
     [](const Record& r) { profileDirSlot(r.index).RecurseSubDirs = toBoolean(r.value); },
     ValueKind::Boolean, "True", kMaxSettingsListIndex},
};

// The keys of "global.settings" and what each sets.
const KeyRule kGlobalKeys[] = {
    {"NumberOfFileBuffers", [](const Record& r) { gNumberOfFileBuffers = toInt32(r.number); },
     ValueKind::Number},
    {"FileBufferSize", [](const Record& r) { gFileBufferSize = toInt32(r.number); },
     ValueKind::Number},
    {"TransferMaxDiskSpace", [](const Record& r) { gTransferMaxDiskSpace = toInt32(r.number); },
     ValueKind::Number},
    {"TransferMaxDiskSpaceMeasure", [](const Record& r) { gTransferMaxDiskSpaceMeasure = r.value; },
     ValueKind::Measure},
    {"TransferFileLocally", [](const Record& r) { gTransferFileLocally = toBoolean(r.value); },
     ValueKind::Boolean, "True"},
    // A relative path is taken from the program's directory, where the default lies.
    {"TempPath",
     [](const Record& r) {
         gTempPath =
             basAbsoluteDirPath(basIsAbsolutePath(r.value) ? r.value : gProgramDir + "/" + r.value);
     },
     ValueKind::Path, "temp"},
    {"HelpPanel", [](const Record& r) { gHelpPanel = toBoolean(r.value); }, ValueKind::Boolean,
     "False"},
    {"ResultsOutputFormat", [](const Record& r) { gResultsOutputFormat = r.value; }},
    {"ResultsOutputDirectory", [](const Record& r) { gResultsOutputDirectory = r.value; }},
    {"ResultsOutputFile", [](const Record& r) { gResultsOutputFile = r.value; }},
    {"ResultsNumberEachBlock",
     [](const Record& r) { gResultsNumberEachBlock = toBoolean(r.value); }, ValueKind::Boolean,
     "True"},
    {"ResultsBlockMarkers", [](const Record& r) { gResultsBlockMarkers = toBoolean(r.value); },
     ValueKind::Boolean, "True"},
    {"ResultsBlockIndicator", [](const Record& r) { gResultsBlockIndicator[r.index] = r.value; },
     ValueKind::Text, nullptr, 2},
    {"ResultsLaunch", [](const Record& r) { gResultsLaunch = toBoolean(r.value); },
     ValueKind::Boolean, "True"},
    {"FileTypeDescription",
     [](const Record& r) {
         growFileTypes(r.index);
         gFileTypeDescriptions[r.index] = r.value;
     },
     ValueKind::Text, nullptr, kMaxSettingsListIndex},
    {"FileTypesList",
     [](const Record& r) {
         growFileTypes(r.index);
         gFileTypesList[r.index] = r.value;
     },
     ValueKind::Text, nullptr, kMaxSettingsListIndex},
    {"ProfileNameList", [](const Record& r) { gProfileNameList[r.index] = r.value; },
     ValueKind::Text, nullptr, kMaxProfiles},
    {"ProfileDateList", [](const Record& r) { gProfileDateList[r.index] = r.value; },
     ValueKind::Text, nullptr, kMaxProfiles},
};

std::span<const KeyRule> rulesOf(FileKind kind) {
    if (kind == FileKind::Profile) return kProfileKeys;
    return kGlobalKeys;
}

// The rule of a key (exact comparison); nullptr for a key the file kind does not have.
const KeyRule* ruleOf(FileKind kind, const std::string& key) {
    for (const KeyRule& rule : rulesOf(kind))
        if (key == rule.key) return &rule;
    return nullptr;
}

// The default of a number setting, as the rules apply numbers.
Number defaultNumber(const NumberRange& range) {
    Number number;
    number.whole = range.defaultValue;
    number.real = static_cast<double>(range.defaultValue);
    return number;
}

// The value that replaces a missing or damaged value of a single-value key, with the number
// it stands for; false when the key has none.
bool fallbackOf(const KeyRule& rule, std::string& text, Number& number) {
    number = Number{};
    if (const NumberRange* range = basNumberRangeOf(rule.key)) {
        text = std::to_string(range->defaultValue);
        number = defaultNumber(*range);
        return true;
    }
    if (const MeasureSetting* measure = basMeasureSettingOf(rule.key)) {
        text = measure->defaultValue;
        return true;
    }
    if (rule.fallback == nullptr || rule.slots > 0) return false;
    text = rule.fallback;
    return true;
}

// The letters N, C and S that a criteria text holds, in upper case and in that order: the
// scan reads them ignoring case.
std::string criteriaLetters(std::string_view value) {
    std::string letters;
    for (const char* letter : {mcName, mcContent, mcSize})
        for (const char c : value)
            if (std::toupper(static_cast<unsigned char>(c)) == letter[0]) {
                letters += letter;
                break;
            }
    return letters;
}

// "Config setting K" and, for a list key, " slot I".
std::string settingName(const KeyRule* rule, const std::string& key, const std::string& slot) {
    return "Config setting " + key + (rule && rule->slots > 0 ? " slot " + slot : std::string());
}

// Gives a single-value setting the value that replaces a missing or damaged one, with a log
// line: the name, what was wrong, and the value used. False when the key has none.
bool useFallback(const KeyRule& rule, const std::string& what) {
    std::string text;
    Number number;
    if (!fallbackOf(rule, text, number)) return false;
    rule.apply(Record{0, text, number});
    // The path is shown as it is used (a relative default lies in the program's directory).
    const std::string shown = rule.kind == ValueKind::Path   ? gTempPath
                              : rule.kind == ValueKind::Text ? "\"" + text + "\""
                                                             : text;
    basLogMsg("Config setting " + std::string(rule.key) + " " + what + ", default " + shown +
              " used");
    return true;
}

// Applies a record by its rule; value is the value as written, type the record's type field.
// A value that the settings boxes would refuse is never used: a number that is not numeric or
// lies outside its range, a size unit that is not one of the four codes, a Boolean that is
// none, criteria without any of their letters and an empty temp path give the setting its
// default, with one log line that names the value. A number record of another type than "N"
// counts as 0; an empty number as 0.
void applyChecked(const KeyRule& rule, int16_t index, const std::string& slot,
                  const std::string& value, const std::string& type) {
    const std::string setting = settingName(&rule, rule.key, slot);
    const auto useDefault = [&](const char* problem, const std::string& fallback,
                                const Number& number) {
        basLogMsg(setting + " value \"" + value + "\" " + problem + ", default " + fallback +
                  " used");
        rule.apply(Record{index, fallback, number});
    };
    const Number none;
    switch (rule.kind) {
        case ValueKind::Number: {
            const NumberRange& range = *basNumberRangeOf(rule.key);
            Number number;
            const bool numeric = type != stNumber || value.empty() || basParseNumber(value, number);
            if (numeric && basNumberInRange(range, number))
                return rule.apply(Record{index, value, number});
            return useDefault(numeric ? "is out of range" : "is not numeric",
                              std::to_string(range.defaultValue), defaultNumber(range));
        }
        case ValueKind::Measure:
            if (basSizeMeasureIndex(value) < 0)
                return useDefault("is out of range", basMeasureSettingOf(rule.key)->defaultValue,
                                  none);
            break;
        case ValueKind::Boolean:
            try {
                toBoolean(value);
            } catch (const VbError&) {
                return useDefault("is not True or False", rule.fallback, none);
            }
            break;
        case ValueKind::Criteria: {
            const std::string letters = criteriaLetters(value);
            if (letters.empty()) return useDefault("holds none of N, C, S", rule.fallback, none);
            if (letters != value)
                basLogMsg(setting + " value \"" + value + "\" read as \"" + letters + "\"");
            return rule.apply(Record{index, letters, none});
        }
        case ValueKind::Path:
            if (value.empty()) return (void)useFallback(rule, "is empty");
            break;
        case ValueKind::Text:
            break;
    }
    rule.apply(Record{index, value, none});
}

// The index of a record: a whole number, or nullopt when the text is none that fits.
std::optional<int16_t> indexOf(const std::string& text) {
    Number n;
    if (!basParseNumber(text, n)) return std::nullopt;
    const double whole = n.integral ? static_cast<double>(n.whole) : std::nearbyint(n.real);
    if (whole < INT16_MIN || whole > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(whole);
}

// A damaged record (cut short by a CR, or holding a TAB, a line break or a NUL byte) is dropped
// with a log line naming its key, slot and the damage. A single value with a default takes it:
// left as it was in memory (empty or zero at start-up, or another profile's) it would change
// what the next scan does. True when the setting took its default.
bool dropDamagedRecord(const KeyRule* rule, const std::string& key, const std::string& slot,
                       const char* damage) {
    if (rule && rule->slots == 0 && useFallback(*rule, damage)) return true;
    basLogMsg(settingName(rule, key, slot) + " " + damage + ", ignored");
    return false;
}

// Removes slot i of the profile's directory list: the slots after it move up one.
void removeDirSlot(int32_t i) {
    const int32_t last = gProfileDirs.ubound();
    for (int32_t j = i; j < last; ++j) gProfileDirs[j] = std::move(gProfileDirs[j + 1]);
    gProfileDirs[last] = ProfileDirSpec{};
}

// Reads a settings file and applies its records. A record that cannot be applied is reported
// in the log and skipped (a single value takes its default), so that one damaged record costs
// that record alone and no box stops an unattended scan; a key that the file lacks takes its
// default too. A file that cannot be opened or read raises.
void readSettingsFile(const std::string& path, FileKind kind) {
    SettingsFile file;
    file.openForReading(path);
    std::string key, indexText, value, type;
    int tabs = 0;
    int tabsOwed = 0;  // the TABs still missing from a record that a CR cut short
    std::vector<const KeyRule*> seen;
    // The directory slots whose file types and flag records were read.
    std::vector<int32_t> typeSlots, recurseSlots;
    // An incomplete last record is not applied.
    while (!readRecord(file, key, indexText, value, type, tabs)) {
        try {
            // A CR inside a record (a hand edit, a stray CR) cuts it into pieces of fewer than
            // three TABs. The pieces after the first that cannot be records themselves
            // (together no more TABs than it lacks) go with it; a complete record after a cut
            // or empty one is read.
            if (tabs < 3 && tabsOwed > 0 && tabs <= tabsOwed) {
                tabsOwed -= tabs;
                continue;
            }
            tabsOwed = 0;
            const KeyRule* rule = key.empty() ? nullptr : ruleOf(kind, key);
            if (rule) seen.push_back(rule);
            if (tabs < 3) {
                tabsOwed = 3 - tabs;
                if (!key.empty()) {
                    dropDamagedRecord(rule, key, indexText, "is not a complete record");
                } else {
                    basLogMsg(tabs == 0
                                  ? "An empty record is not a complete record, ignored"
                                  : "A record without a key is not a complete record, ignored");
                }
                continue;
            }
            // A TAB in the value leaves a record of more than three TABs, an LF stays in the
            // value: the writer would refuse such a value, so the record is dropped.
            if (tabs != 3 || !basTextIsStorable(value)) {
                if (!key.empty())
                    dropDamagedRecord(rule, key, indexText, "holds a tab or a line break");
                continue;
            }
            // The system takes paths and names as C strings: a value holding a NUL byte would
            // be acted on cut short at it ("/data/d6\0/sub" as "/data/d6").
            if (value.find('\0') != std::string::npos) {
                if (!key.empty()) dropDamagedRecord(rule, key, indexText, "holds a NUL byte");
                continue;
            }
            if (key.empty()) continue;
            if (!rule) {
                if (kind == FileKind::Profile)
                    basMsgBox("Invalid config setting " + key + " data ignored", vbOKOnly);
                continue;
            }
            std::optional<int16_t> index = indexOf(indexText);
            if (rule->slots > 0 && (!index || *index < 1 || *index > rule->slots)) {
                basLogMsg("Config setting " + key + " slot \"" + indexText +
                          "\" is not a slot of its list (1 to " + std::to_string(rule->slots) +
                          "), ignored");
                continue;
            }
            if (!index) {
                basLogMsg("Config setting " + key + " index \"" + indexText +
                          "\" is not a number, 0 used");
                index = 0;
            }
            applyChecked(*rule, *index, indexText, value, type);
            if (kind == FileKind::Profile && rule->slots > 0) {
                if (rule->kind == ValueKind::Boolean) recurseSlots.push_back(*index);
                if (std::string_view(rule->key) == "IncludeExtensions") typeSlots.push_back(*index);
            }
        } catch (...) {
            reportCurrentException("basLoadProfile", kMain);
        }
    }
    file.close();

    // Keys the file lacks take their defaults: left as they were in memory (zero or empty at
    // start-up, another profile's after a change of profile) they would change what a scan
    // finds.
    for (const KeyRule& rule : rulesOf(kind))
        if (std::find(seen.begin(), seen.end(), &rule) == seen.end()) useFallback(rule, "missing");
    if (kind != FileKind::Profile) return;
    const auto flags = [](const std::vector<int32_t>& slots) {
        std::vector<char> read(static_cast<size_t>(gProfileDirs.ubound()) + 1, 0);
        for (const int32_t i : slots)
            if (i >= 1 && i <= gProfileDirs.ubound()) read[static_cast<size_t>(i)] = 1;
        return read;
    };
    const std::vector<char> typeRead = flags(typeSlots), recurseRead = flags(recurseSlots);
    // From the last slot down, so that a removal moves only slots already looked at.
    for (int32_t i = gProfileDirs.ubound(); i >= 1; --i) {
        ProfileDirSpec& entry = gProfileDirs[i];
        if (entry.Dir.empty()) continue;
        // An include entry without its file types would scan nothing: it goes.
        if (entry.IncludeExclude == ieInclude && !typeRead[static_cast<size_t>(i)]) {
            basLogMsg("Config setting IncludeExtensions slot " + std::to_string(i) +
                      " missing, entry " + entry.Dir + " ignored");
            removeDirSlot(i);
            continue;
        }
        // A missing flag takes what the directory-entry dialog starts with.
        if (!recurseRead[static_cast<size_t>(i)]) {
            entry.RecurseSubDirs = true;
            basLogMsg("Config setting RecurseSubDirs slot " + std::to_string(i) +
                      " missing, default True used");
        }
    }
}

// The entries of the profile's directory list that a scan could not use are dropped, with a
// log line naming the directory: a code that is none of "I", "E", "1", "2" (codes are exact),
// and an include entry whose file-type number names no file type. Either would leave its
// directory unscanned without a word. So is an entry whose directory record was lost (its other
// records are there). The entries after a dropped one move up a slot: the walk ends at the
// first free slot.
void dropUnusableDirEntries() {
    for (int32_t i = gProfileDirs.ubound(); i >= 1; --i) {
        const ProfileDirSpec& entry = gProfileDirs[i];
        if (!entry.Dir.empty()) {
            const std::string problem = basDirEntryProblem(entry);
            if (problem.empty()) continue;
            basLogMsg("Directory entry " + entry.Dir + " " + problem + ", entry ignored");
        } else if (!entry.IncludeExclude.empty() || !entry.IncludeExtensions.empty() ||
                   entry.RecurseSubDirs) {
            basLogMsg("Directory entry of slot " + std::to_string(i) +
                      " has no directory, entry ignored");
        } else {
            continue;  // a free slot stays where it is
        }
        removeDirSlot(i);
    }
}

// Writes the profile's records into a new file that replaces path once f is committed.
void writeProfileRecords(SettingsFile& f, const std::string& path) {
    f.createForWriting(path);
    writeText(f, "Desc", 0, gProfileDesc);
    writeText(f, "MatchingCriteria", 0, gMatchingCriteria);
    writeBoolean(f, "ProcessZip", 0, gProcessZip);
    writeBoolean(f, "ScanHiddenFiles", 0, gScanHiddenFiles);
    writeBoolean(f, "ScanSystemFiles", 0, gScanSystemFiles);
    writeBoolean(f, "SlowNetwork", 0, gSlowNetwork);
    writeNumber(f, "MinimumSize", gMinimumSize);
    writeText(f, "MinimumSizeMeasure", 0, gMinimumSizeMeasure);
    writeNumber(f, "MaximumSize", gMaximumSize);
    writeText(f, "MaximumSizeMeasure", 0, gMaximumSizeMeasure);
    writeNumber(f, "ContentMatchingPercent", gContentMatchingPercent);
    writeNumber(f, "RunMode", gRunMode);
    writeNumber(f, "RestartPointMatchGroup", gRestartPointMatchGroup);
    writeNumber(f, "RestartPointPrimaryFile", gRestartPointPrimaryFile);
    writeNumber(f, "RestartPointSecondaryFile", gRestartPointSecondaryFile);
    writeNumber(f, "RestartPointNumDuplicates", gRestartPointNumDuplicates);
    writeNumber(f, "RestartPoint", gRestartPoint);
    writeText(f, "RestartPointSettings", 0, gRestartPointSettings);
    writeNumber(f, "ElapsedTime", gElapsedTime);
    writeNumber(f, "MatchNum", gMatchNum);
    writeNumber(f, "NumDuplicates", gNumDuplicates);
    if (!gListsGeneration.empty()) writeText(f, "ListsGeneration", 0, gListsGeneration);
    for (int32_t i = 1; i <= gProfileDirs.ubound(); ++i) {
        ProfileDirSpec& d = gProfileDirs[i];
        if (d.Dir.empty()) continue;
        const int16_t index = indexForWriting(i);
        writePath(f, "Dir", index, d.Dir);
        writeText(f, "IncludeExclude", index, d.IncludeExclude);
        writeText(f, "IncludeExtensions", index, d.IncludeExtensions);
        writeBoolean(f, "RecurseSubDirs", index, d.RecurseSubDirs);
    }
}

void writeProfileFile(const std::string& path) {
    SettingsFile f;
    writeProfileRecords(f, path);
    f.commit();
}

void writeGlobalFile(const std::string& path) {
    SettingsFile f;
    f.createForWriting(path);
    writeNumber(f, "NumberOfFileBuffers", gNumberOfFileBuffers);
    writeNumber(f, "FileBufferSize", gFileBufferSize);
    writeNumber(f, "TransferMaxDiskSpace", gTransferMaxDiskSpace);
    writeText(f, "TransferMaxDiskSpaceMeasure", 0, gTransferMaxDiskSpaceMeasure);
    writeBoolean(f, "TransferFileLocally", 0, gTransferFileLocally);
    gTempPath = basAbsoluteDirPath(gTempPath);
    writePath(f, "TempPath", 0, gTempPath);
    writeBoolean(f, "HelpPanel", 0, gHelpPanel);
    writeText(f, "ResultsOutputFormat", 0, gResultsOutputFormat);
    writePath(f, "ResultsOutputDirectory", 0, gResultsOutputDirectory);
    writeText(f, "ResultsOutputFile", 0, gResultsOutputFile);
    writeBoolean(f, "ResultsNumberEachBlock", 0, gResultsNumberEachBlock);
    writeBoolean(f, "ResultsBlockMarkers", 0, gResultsBlockMarkers);
    writeText(f, "ResultsBlockIndicator", 1, gResultsBlockIndicator[1]);
    writeText(f, "ResultsBlockIndicator", 2, gResultsBlockIndicator[2]);
    writeBoolean(f, "ResultsLaunch", 0, gResultsLaunch);
    for (int32_t i = 1; i <= gFileTypesList.ubound(); ++i) {
        if (gFileTypesList[i].empty()) continue;
        const int16_t index = indexForWriting(i);
        writeText(f, "FileTypeDescription", index, gFileTypeDescriptions[i]);
        writeText(f, "FileTypesList", index, gFileTypesList[i]);
    }
    for (int32_t i = 1; i <= kMaxProfiles; ++i) {
        if (gProfileNameList[i].empty()) continue;
        const int16_t index = indexForWriting(i);
        writeText(f, "ProfileNameList", index, gProfileNameList[i]);
        writeText(f, "ProfileDateList", index, gProfileDateList[i]);
    }
    f.commit();
}

}  // namespace

// ---- The file object --------------------------------------------------------------------------

SettingsFile::~SettingsFile() {
    close();
}

void SettingsFile::openForReading(const std::string& path) {
    close();
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) raiseErrnoOr(EIO);
    f_ = f;
}

void SettingsFile::createForWriting(const std::string& path) {
    close();
    errno = 0;
    if (!out_.open(path)) raiseErrnoOr(EIO);
}

void SettingsFile::commit() {
    if (!out_.isOpen()) raise(errInvalidCall);
    errno = 0;
    if (!out_.commit()) raiseErrnoOr(EIO);
}

void SettingsFile::close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    out_.discard();
}

int SettingsFile::readByte() {
    if (!f_) raise(errInvalidCall);
    const int c = getc_unlocked(f_);
    if (c == EOF) {
        if (std::ferror(f_)) raiseErrnoOr(EIO);
        return -1;
    }
    return c;
}

void SettingsFile::write(std::string_view bytes) {
    if (!out_.isOpen()) raise(errInvalidCall);
    errno = 0;
    if (!out_.write(bytes)) raiseErrnoOr(EIO);
}

// ---- Records ----------------------------------------------------------------------------------

void basConfigWrite(SettingsFile& file, const std::string& key, int16_t index, std::string& value,
                    const std::string& type) {
    if (type == stNumber && value.empty()) value = "0";
    // Records have no escaping: a field holding a TAB or a line break would split its record.
    for (const std::string* field : {&key, &type})
        if (!basTextIsStorable(*field)) raise(errInvalidCall);
    if (!basTextIsStorable(value))
        throw VbError(errInvalidCall, basUnstorableTextMessage("Setting " + key + " value", value));
    std::string record;
    record.reserve(key.size() + value.size() + type.size() + 10);
    record += key;
    record += '\t';
    record += std::to_string(index);
    record += '\t';
    record += value;
    record += '\t';
    record += type;
    record += '\r';
    file.write(record);
}

bool basConfigRead(SettingsFile& file, std::string& key, int16_t& index, std::string& value,
                   std::string& type) {
    std::string indexText;
    index = 0;
    int tabs = 0;
    const bool atEnd = readRecord(file, key, indexText, value, type, tabs);
    if (!atEnd) index = indexFromText(indexText);
    if (!atEnd && type == stNumber && value.empty()) value = "0";
    return atEnd;
}

// ---- Names and paths --------------------------------------------------------------------------

size_t basMaxProfileNameBytes() {
    long nameMax = ::pathconf(gProfilesDir.empty() ? "." : gProfilesDir.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    const auto limit = static_cast<size_t>(nameMax);
    return limit > kProfileFileSuffixReserve ? limit - kProfileFileSuffixReserve : 0;
}

bool basProfileNameIsSafe(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool basTextIsStorable(const std::string& text) {
    return text.find_first_of("\t\r\n") == std::string::npos;
}

std::string basUnstorableTextMessage(const std::string& what, const std::string& text) {
    return what + " " + text + " cannot be stored: it holds a tab or a line break";
}

bool basPathIsStorable(const std::string& path) {
    return basTextIsStorable(path);
}

std::string basUnstorablePathMessage(const std::string& path) {
    return "Directory " + path + " cannot be stored: its path holds a tab or a line break";
}

bool basProfileNameFits(const std::string& name) {
    return name.size() <= basMaxProfileNameBytes();
}

std::string basProfileFilePath(const std::string& name) {
    if (!basProfileNameIsSafe(name)) raiseBadFileName();
    return gProfilesDir + "/" + name + ".profile";
}

std::string basGlobalSettingsPath() {
    return gProfilesDir + "/global.settings";
}

// ---- What a scan may use ----------------------------------------------------------------------

std::string basDirEntryProblem(const ProfileDirSpec& entry) {
    const std::string& code = entry.IncludeExclude;
    if (code != ieInclude && code != ieExclude && code != iePairFirst && code != iePairSecond)
        return "has the code \"" + code + "\", which is none of I, E, 1, 2";
    if (code != ieInclude) return {};
    const std::optional<int32_t> type = basFileTypeNumber(entry.IncludeExtensions);
    if (type && (*type < 1 || *type > gFileTypesList.ubound() || gFileTypesList[*type].empty()))
        return "names file type " + entry.IncludeExtensions + ", which does not exist";
    return {};
}

std::string basScanSettingsRefusal() {
    const auto refusal = [](const std::string& key, const std::string& value) {
        return "Setting " + key + " has the value \"" + value +
               "\", which a scan cannot use. The scan is not started.";
    };
    const struct {
        const NumberRange& range;
        int64_t value;
    } numbers[] = {
        {kContentMatchingPercentRange, gContentMatchingPercent},
        {kMinimumSizeRange, gMinimumSize},
        {kMaximumSizeRange, gMaximumSize},
        {kNumberOfFileBuffersRange, gNumberOfFileBuffers},
        {kFileBufferSizeRange, gFileBufferSize},
        {kTransferMaxDiskSpaceRange, gTransferMaxDiskSpace},
        {kRunModeRange, gRunMode},
        {kRestartPointMatchGroupRange, gRestartPointMatchGroup},
        {kRestartPointPrimaryFileRange, gRestartPointPrimaryFile},
        {kRestartPointSecondaryFileRange, gRestartPointSecondaryFile},
        {kRestartPointNumDuplicatesRange, gRestartPointNumDuplicates},
        {kRestartPointRange, gRestartPoint},
        {kElapsedTimeRange, gElapsedTime},
        {kMatchNumRange, gMatchNum},
        {kNumDuplicatesRange, gNumDuplicates},
    };
    for (const auto& n : numbers)
        if (n.value < n.range.low || n.value > n.range.high)
            return refusal(n.range.key, std::to_string(n.value));
    const struct {
        const MeasureSetting& setting;
        const std::string& value;
    } measures[] = {
        {kMinimumSizeMeasureSetting, gMinimumSizeMeasure},
        {kMaximumSizeMeasureSetting, gMaximumSizeMeasure},
        {kTransferMaxDiskSpaceMeasureSetting, gTransferMaxDiskSpaceMeasure},
    };
    for (const auto& m : measures)
        if (basSizeMeasureIndex(m.value) < 0) return refusal(m.setting.key, m.value);
    if (criteriaLetters(gMatchingCriteria).empty() ||
        criteriaLetters(gMatchingCriteria).size() != gMatchingCriteria.size())
        return refusal("MatchingCriteria", gMatchingCriteria);
    if (!basIsAbsolutePath(gTempPath) || !basPathIsStorable(gTempPath))
        return refusal("TempPath", gTempPath);
    for (int32_t i = 1; i <= gProfileDirs.ubound(); ++i) {
        const ProfileDirSpec& entry = gProfileDirs[i];
        if (entry.Dir.empty()) break;  // the walk ends here too
        const std::string problem = basDirEntryProblem(entry);
        if (!problem.empty())
            return "Directory entry " + entry.Dir + " " + problem + ". The scan is not started.";
    }
    return {};
}

// ---- Save, load, defaults ---------------------------------------------------------------------

bool basSaveProfile(const std::string& selectorIn) {
    return trapErrors("basSaveProfile", kMain, [&] {
        std::string selector = selectorIn;
        // A name that would leave the profiles directory is never made into a path; refuse it
        // before anything changes.
        const bool profileNamed =
            selector == ssNewProfile || selector == ssProfile || selector == ssBoth;
        if (profileNamed && !gProfileName.empty() && !basProfileNameIsSafe(gProfileName))
            raiseBadFileName();
        // A new profile whose files could never be written takes no slot of the list.
        if (selector == ssNewProfile && !basProfileNameFits(gProfileName)) raiseBadFileName();

        if (selector == ssNewProfile) {
            basDefaultProfile(ssProfile, gProfileName);
            for (int32_t i = 1; i <= kMaxProfiles; ++i) {
                if (gProfileNameList[i].empty()) {
                    gProfileNameList[i] = gProfileName;
                    gProfileDateList[i].clear();
                    break;
                }
            }
            selector = ssProfile;
        }

        // Without a current profile there is no profile file to write (for both selectors).
        if ((selector == ssProfile || selector == ssBoth) && !gProfileName.empty())
            writeProfileFile(basProfileFilePath(gProfileName));

        if (selector == ssGlobal || selector == ssBoth) writeGlobalFile(basGlobalSettingsPath());
    });
}

void ProfileSave::prepare() {
    try {
        // As basSaveProfile(ssProfile): no file without a current profile, and a name that would
        // leave the profiles directory is refused before anything is written.
        if (gProfileName.empty()) return;
        if (!basProfileNameIsSafe(gProfileName)) raiseBadFileName();
        writeProfileRecords(file_, basProfileFilePath(gProfileName));
    } catch (...) {
        error_ = std::current_exception();
        file_.close();
    }
}

bool ProfileSave::finish() {
    return trapErrors("basSaveProfile", kMain, [&] {
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        if (file_.isOpen()) file_.commit();
    });
}

bool basLoadProfile(const std::string& selector) {
    bool result = false;
    trapErrors("basLoadProfile", kMain, [&] {
        const bool profilePart = selector == ssProfile || selector == ssBoth;
        const bool globalPart = selector == ssGlobal || selector == ssBoth;
        if (!profilePart && !globalPart) {
            result = true;
            return;
        }

        if (profilePart) {
            // A name that cannot be a file name below the profiles directory has no file.
            if (!basProfileNameIsSafe(gProfileName)) return;
            const std::string path = basProfileFilePath(gProfileName);
            if (!basFileExists(path)) return;
            gProfileDirs.redim(kProfileDirSlots, false);
            // A file without the key (written before it was kept) records no settings: the
            // fingerprint of the profile read before must not pass for this one's.
            gRestartPointSettings.clear();
            gListsGeneration.clear();  // a file without the key has unstamped lists
            {
                const LogLoadLines keep(LogLoadLines::Profile);
                readSettingsFile(path, FileKind::Profile);
                // Against the file types in memory: the global settings are read at start-up.
                dropUnusableDirEntries();
            }
            if (!globalPart) {
                result = true;
                return;
            }
        }

        // Export settings that an older file may lack.
        gResultsLaunch = true;
        gResultsNumberEachBlock = true;
        gResultsBlockMarkers = true;
        gResultsOutputFormat = "HTML";
        gResultsBlockIndicator[1].clear();
        gResultsBlockIndicator[2] = "#";
        gResultsOutputDirectory = gProgramDir;
        gResultsOutputFile = "results.html";

        const std::string path = basGlobalSettingsPath();
        if (!basFileExists(path)) {
            // First start: the defaults and the first profile, then no profile is current.
            basDefaultProfile(ssGlobal, "");
            gProfileName = kFirstProfileName;
            basSaveProfile(ssNewProfile);
            basSaveProfile(ssGlobal);
            basDefaultProfile(ssProfile, "");
            gProfileName.clear();
            if (!basDirExists(gTempPath)) basMakeDirectory(gTempPath);
        }
        {
            const LogLoadLines keep(LogLoadLines::Global);
            readSettingsFile(path, FileKind::Global);
        }
        result = true;
    });
    return result;
}

void basDefaultProfile(const std::string& kind, const std::string& profileName) {
    trapErrors("basDefaultProfile", kMain, [&] {
        if (kind == ssGlobal) {
            gNumberOfFileBuffers = 500;
            gFileBufferSize = 8192;
            gTransferFileLocally = true;
            gTransferMaxDiskSpace = 50;
            gTransferMaxDiskSpaceMeasure = "MB";
            gTempPath = basAbsoluteDirPath(gProgramDir + "/temp");
            gResultsOutputFormat = "HTML";
            gResultsOutputDirectory = gProgramDir;
            gResultsOutputFile = "Results.html";
            gResultsBlockMarkers = true;
            gResultsNumberEachBlock = true;
            gResultsBlockIndicator[1].clear();
            gResultsBlockIndicator[2] = "#";
            gResultsLaunch = true;
            static const char* const kTypes[5][2] = {
                {"All files", "*.*"},
                {"Music", "*.mp3;*.wma;*.ogg;*.aac"},
                {"Video", "*.avi;*.wmv;*.mpg;*.mpeg;*.mov"},
                {"Documents", "*.pdf;*.doc;*.dot;*.xls;*.xlt;*.ppt;*.pps"},
                {"Images", "*.gif;*.tif;*.tiff;*.pcx;*.jpg;*.jpeg;*.bmp"},
            };
            for (int32_t i = 1; i <= 5; ++i) {
                gFileTypeDescriptions[i] = kTypes[i - 1][0];
                gFileTypesList[i] = kTypes[i - 1][1];
            }
            return;
        }
        if (kind != ssProfile) return;

        if (profileName != kFirstProfileName) {
            basRedimFilesArrays(0, false);
            gNumFiles = 0;  // an emptied table holds no files
            gProfileDirs.redim(kProfileDirSlots, false);
            gProfileDesc.clear();
        } else {
            gProfileDesc = "My Documents";
            if (gProfileDirs.ubound() < 1) gProfileDirs.redim(kProfileDirSlots, true);
            ProfileDirSpec& first = gProfileDirs[1];
            first.Dir = basGetSpecialFolder(5);
            first.IncludeExclude = ieInclude;
            first.IncludeExtensions = "1";
            first.RecurseSubDirs = true;
        }
        gMatchingCriteria = mcContent;
        gContentMatchingPercent = 100;
        gSlowNetwork = false;
        gProcessZip = false;
        gScanHiddenFiles = false;
        gScanSystemFiles = false;
        gMinimumSize = 32;
        gMinimumSizeMeasure = szBytes;
        gMaximumSize = 2;
        gMaximumSizeMeasure = szGigabytes;
        gRunMode = 0;
        gRestartPointSettings.clear();
        gMatchNum = -1;
        gNumDuplicates = -1;
        gListsGeneration.clear();  // no lists saved for it yet
    });
}

}  // namespace varnick
