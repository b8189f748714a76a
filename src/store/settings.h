// The settings files: profiles ("<name>.profile") and the global settings ("global.settings").
// Selectors: "PROFILE", "GLOBAL", "" (both), "NEWPROFILE" (save only).
//
// A settings file is a run of records "Key TAB Index TAB Value TAB Type CR" (Type "N", "S" or
// "B"), nothing between or after them. A single value has Index 0; a list is one record per
// element with the element number as Index. A file is always written whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "common/tables.h"
#include "store/replacing_file.h"
#include "store/settings_vars.h"

namespace varnick {

// Selector codes.
inline constexpr const char* ssProfile = "PROFILE";
inline constexpr const char* ssGlobal = "GLOBAL";
inline constexpr const char* ssBoth = "";
inline constexpr const char* ssNewProfile = "NEWPROFILE";

// Type letters of a record.
inline constexpr const char* stNumber = "N";
inline constexpr const char* stString = "S";
inline constexpr const char* stBoolean = "B";

// The profile that a first start creates.
inline constexpr const char* kFirstProfileName = "MyDocs";

// Indexes of a list record above this are refused by the reader: no real list comes near it,
// and a damaged index must not make the reader allocate a huge table.
inline constexpr int32_t kMaxSettingsListIndex = 10000;

// An open settings file (what the record operations call the file number). Reading goes
// through a buffered stream. Writing goes through ReplacingFile (store/replacing_file.h): an
// existing file is replaced only by a complete new one when commit() is called, keeping its
// mode and any symbolic link in its place; a file destroyed without commit() leaves the target
// as it was.
class SettingsFile {
  public:
    SettingsFile() = default;
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // Raise the file error when the file cannot be opened or created.
    void openForReading(const std::string& path);
    void createForWriting(const std::string& path);
    // Puts the written file in place of the target; raises the file error when it cannot.
    void commit();
    // Closes without committing (a write is discarded).
    void close();
    bool isOpen() const { return f_ != nullptr || out_.isOpen(); }

    // The next byte, or -1 at the end of the file (a read error raises).
    int readByte();
    void write(std::string_view bytes);
    // The file being written, for a save that flushes it together with others (flushTogether).
    ReplacingFile& output() { return out_; }

  private:
    std::FILE* f_ = nullptr;  // reading
    ReplacingFile out_;       // writing
};

// What keeps a scan from using an entry of the profile's directory list: "" when nothing does;
// otherwise the text that follows its directory in a message: a code that is none of "I",
// "E", "1", "2" (exact), or an include entry whose file-type number names no file type.
std::string basDirEntryProblem(const ProfileDirSpec& entry);

// The first setting that a scan would use with a value that its box, the settings reader or
// the scan itself refuses (a number out of range, a size unit, the criteria, the temp path, an
// entry of the directory list), as the message that refuses the scan, naming the setting and
// its value; "" when every setting may be used. Every scan start asks it first.
std::string basScanSettingsRefusal();

// Writes one record. An empty value of type "N" is first set to "0", also in the caller's
// variable. A key or value that the record could not hold (basTextIsStorable) raises, and
// nothing is written.
void basConfigWrite(SettingsFile& file, const std::string& key, int16_t index, std::string& value,
                    const std::string& type);
// Reads the next record into the out fields. True once a read has met the end of the file;
// the record read then is incomplete and not to be applied. A record whose index text is not a
// 16-bit number raises (the stream is then already at the next record).
bool basConfigRead(SettingsFile& file, std::string& key, int16_t& index, std::string& value,
                   std::string& type);

// True when the files were written; a failure has been reported with its message.
bool basSaveProfile(const std::string& selector);

// basSaveProfile(ssProfile) in two steps, for a save that flushes the profile together with the
// lists (basSaveListsAndProfile, lists_files.h): prepare() writes the new profile file without
// putting it in place and keeps what it raised; finish() puts the file in place, reporting a
// failure of either step as basSaveProfile does, and returns basSaveProfile's result.
class ProfileSave {
  public:
    void prepare();
    // The new file to flush before finish(), or nullptr when there is none (no current profile,
    // or prepare() failed).
    ReplacingFile* file() { return file_.isOpen() ? &file_.output() : nullptr; }
    bool finish();

  private:
    SettingsFile file_;
    std::exception_ptr error_;
};

// False only when the profile file is missing.
bool basLoadProfile(const std::string& selector);
// Sets the defaults of "GLOBAL" or of a "PROFILE" in memory.
void basDefaultProfile(const std::string& kind, const std::string& profileName);

// A profile name that can be made into a file name below the "Profiles" directory: not empty,
// no "/", "\" or control character, not "." or "..".
bool basProfileNameIsSafe(const std::string& name);

// A name short enough that every file name made from it fits the file system
// (basMaxProfileNameBytes). A new profile must have such a name; the files of a profile made
// before the check stay readable, so loading and deleting do not ask it.
bool basProfileNameFits(const std::string& name);

// The longest name that leaves room for every file a profile has or a save makes beside it:
// the file system's longest file name in the "Profiles" directory (pathconf; NAME_MAX when it
// cannot be asked) less kProfileFileSuffixReserve bytes.
size_t basMaxProfileNameBytes();

// Room kept after a profile's name for the longest suffix of its files. The longest today is a
// temporary profile file, ".profile" + ".tmp" + a pid and a count of up to 10 digits each
// joined by "-" (33 bytes); every name a save makes from the profile's name must stay within
// this reserve.
inline constexpr size_t kProfileFileSuffixReserve = 40;

// A text that a settings record can hold. Records have no escaping, so a value holding a TAB,
// CR or LF would come back as another value or split its record: the windows refuse such a
// text where it is typed (a path with basUnstorablePathMessage, other texts with
// basUnstorableTextMessage), the writer never writes one (the save fails, the old file stays),
// and the reader drops a record that holds one.
bool basTextIsStorable(const std::string& text);
// "<what> <text> cannot be stored: it holds a tab or a line break".
std::string basUnstorableTextMessage(const std::string& what, const std::string& text);
// The same for a directory path.
bool basPathIsStorable(const std::string& path);
std::string basUnstorablePathMessage(const std::string& path);

// gProfilesDir + "/" + name + ".profile"; raises "Bad file name or number" (52) for a name
// that is not safe.
std::string basProfileFilePath(const std::string& name);
// gProfilesDir + "/global.settings".
std::string basGlobalSettingsPath();

}  // namespace varnick
