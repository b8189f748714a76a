// The operating-system services the program needs beyond plain file I/O: handing a file, folder
// or web address to the desktop, the user's documents folder, and the free space of the file
// system that holds a path. The shell and the disk-space query go through small services that
// tests replace.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnick {

// ---- Shell -------------------------------------------------------------------------------------

struct ShellRequest {
    std::string verb;  // "open" or "explore" ("" means "open")
    std::string file;  // a path, a folder or a web address, exactly as given by the caller
    std::string parameters;
    std::string directory;
    int32_t showMode = 1;  // the window mode asked for (not used by the desktop on Linux)
    uintptr_t ownerWindow = 0;
};

enum class ShellOutcome {
    Opened,
    NoAssociation,  // no application handles the file's type
    Failed,
};

class ShellService {
  public:
    virtual ~ShellService() = default;
    virtual ShellOutcome execute(const ShellRequest& request) = 0;
    // Opens a file with the desktop's default application for plain text (where no
    // application is associated with the file's own type). A service without one opens
    // nothing.
    virtual ShellOutcome openAsPlainText(const std::string& path) {
        (void)path;
        return ShellOutcome::Failed;
    }
};

// Installs a shell service (not owned); nullptr restores the desktop one.
void setShellService(ShellService* service);

// Hands a file, folder or web address to the desktop. Returns "OK", "NOASSOC" (no application is
// associated with the file's type) or "" (any other failure). With parameters and directory
// both empty the show mode is 1 whatever was passed; otherwise a file whose name holds ".EXE"
// (any case) gets show mode 0.
std::string basShellExecute(const std::string& file, int32_t showValue,
                            const std::string& parameters, const std::string& directory,
                            const std::string& verb, uintptr_t ownerWindow);

// Opens a file with the desktop's default application for plain text. Returns "OK", or "" when
// the desktop names no such application or it could not be started.
std::string basShellOpenAsPlainText(const std::string& file);

// The desktop's own shell service, made of replaceable parts so that its argument handling can
// be tested without starting anything.
class DesktopShellService final : public ShellService {
  public:
    struct ProcessResult {
        int exitCode = 0;
        std::string output;  // standard output
    };
    // Runs a program with an argument list (never through a shell) and waits for it; nullopt
    // when it could not be started or did not end normally.
    using ProcessRunner = std::function<std::optional<ProcessResult>(
        const std::string& program, const std::vector<std::string>& args)>;
    // Opens an encoded URL with the desktop's handler; false when that failed or when there is
    // no desktop (no GUI application object).
    using UrlOpener = std::function<bool(const std::string& url)>;
    // Starts a program detached with an argument list in a working directory.
    using ProgramStarter =
        std::function<bool(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory)>;

    DesktopShellService();
    DesktopShellService(ProcessRunner runner, UrlOpener opener, ProgramStarter starter);
    ShellOutcome execute(const ShellRequest& request) override;
    // Asks `xdg-mime` for the default application of text/plain and starts the command of its
    // desktop entry with the file (an argument list, never a shell).
    ShellOutcome openAsPlainText(const std::string& path) override;

    static std::optional<ProcessResult> runProcess(const std::string& program,
                                                   const std::vector<std::string>& args);
    // Opens through the desktop opener that the windows installed; false when none is (headless).
    static bool openUrl(const std::string& url);
    // Installs the opener of the desktop (the window layer does, over the GUI's services).
    static void setDesktopUrlOpener(UrlOpener opener);
    static bool startProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory);

  private:
    ProcessRunner runner_;
    UrlOpener opener_;
    ProgramStarter starter_;
};

// The target a caller's file text names: one pair of enclosing double quotes is removed (the
// folder of "explore" comes quoted); "http://" and "https://" addresses stay addresses.
std::string shellTargetText(const std::string& file);
bool shellTargetIsWebAddress(const std::string& target);
// The encoded file:// URL of a local path (made absolute).
std::string shellFileUrl(const std::string& path);
// The encoded URL of a web address.
std::string shellWebUrl(const std::string& address);
// The MIME type of a local file, from its name and content.
std::string shellMimeType(const std::string& path);

// The desktop entry file of an application id ("org.example.Editor.desktop"): the first of
// $XDG_DATA_HOME/applications (~/.local/share) and the applications directories of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share) that holds it; "" when none does or the id is
// not a plain file name.
std::string shellDesktopEntryPath(const std::string& id);
// The program and arguments that a desktop entry's Exec line gives for opening one file: the
// line's quoting and escapes undone, the file put in place of %f, %F, %u or %U (appended when
// the line has none of them), %c, %i and %k filled from the entry, and the other field codes
// dropped. Empty when the entry has no Exec line in its [Desktop Entry] group, or runs in a
// terminal (Terminal=true).
std::vector<std::string> shellDesktopEntryCommand(const std::string& entryText,
                                                  const std::string& entryPath,
                                                  const std::string& file);

// ---- Special folders ---------------------------------------------------------------------------

// The path of a special folder: 5 is the user's documents folder (the home directory when the
// system names none that exists). Any other number gives "".
std::string basGetSpecialFolder(int32_t folder);

// ---- Disk space --------------------------------------------------------------------------------

class DiskSpaceProvider {
  public:
    virtual ~DiskSpaceProvider() = default;
    // The space available to the user and the size of the file system that holds path; false
    // when it cannot be measured.
    virtual bool query(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) = 0;
};

// Installs a disk-space provider (not owned); nullptr restores the file-system one.
void setDiskSpaceProvider(DiskSpaceProvider* provider);

// The file-system provider: the path itself, or its nearest existing ancestor.
class FileSystemSpaceProvider final : public DiskSpaceProvider {
  public:
    bool query(const std::string& path, int64_t& freeBytes, int64_t& totalBytes) override;
};

extern std::string gDiskRoot;  // the root text passed in, cut or padded to 3 characters
extern int64_t gFreeBytes;
extern int64_t gTotalBytes;
extern float gUsedFraction;
extern float gFreeFraction;

// Measures the file system holding root (a path; its nearest existing ancestor when it does
// not exist) and fills the variables above; a failure leaves three blanks and zeros. The
// selector (any case): "ROOTPATH", "FREEBYTES", "TOTALBYTES", "FREEPCNT", "USEDPCNT"; any other
// gives "1" after a successful measurement and "0" after a failed one.
std::string basGetDiskSpace(const std::string& root, const std::string& selector);

// Clears the disk-space variables and restores the desktop shell and file-system providers.
void basResetApiState();

}  // namespace varnick
