/*
 * Opens files, web addresses and programs through the desktop, and measures disk space into shared
 * globals. basShellExecute and basShellOpenAsPlainText wrap their calls to the current
 * ShellService, by default a DesktopShellService, and turn its outcome into "OK", "NOASSOC" or "",
 * never letting an exception out. The desktop service chooses between starting a program, opening
 * a web address and opening a local path; it relies on injected runner, opener and starter
 * functions, and its URL opener stays empty until the window layer installs one. basGetDiskSpace
 * asks the current DiskSpaceProvider, stores the answer in the g* globals and returns the one
 * field its selector names. basResetApiState puts the globals and both services back to their
 * start values.
 */
#include "common/api.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>

#include "common/locale_format.h"

namespace varnick {

// Three blanks when no query has succeeded; after a successful query, the first three characters
// of the queried root.
std::string gDiskRoot = "   ";
int64_t gFreeBytes = 0;
int64_t gTotalBytes = 0;
// Both fractions lie in 0..1 and stay 0 when the total is unknown or the query failed.
float gUsedFraction = 0;
float gFreeFraction = 0;

namespace {

// The default services: setShellService and setDiskSpaceProvider fall back to these when given
// null.
DesktopShellService gDesktopShell;
ShellService* gShell = &gDesktopShell;
FileSystemSpaceProvider gFileSystemSpace;
DiskSpaceProvider* gDiskSpace = &gFileSystemSpace;

// Only ASCII letters change, so the bytes of UTF-8 sequences pass through untouched.
std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    const std::string p(prefix);
    return s.size() >= p.size() && asciiLower(s.substr(0, p.size())) == p;
}

QString toQString(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The first three characters (not bytes) of a text, padded with blanks.
std::string firstThreeCharacters(const std::string& text) {
    std::string out;
    int chars = 0;
    // The lead byte sets the character's length: 0xF0 and up takes 4 bytes, 0xE0 takes 3, 0xC0
    // takes 2, anything else 1. "/home" gives "/ho", and "é" gives "é" followed by two blanks;
    // substr clamps a sequence cut short at the end.
    for (size_t i = 0; i < text.size() && chars < 3; ++chars) {
        size_t len = 1;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        out += text.substr(i, len);
        i += len;
    }
    for (; chars < 3; ++chars) out += ' ';
    return out;
}

std::string firstLineTrimmed(const std::string& text) {
    // When there is no newline, find returns npos and the whole text is kept.
    return QString::fromStdString(text.substr(0, text.find('\n'))).trimmed().toStdString();
}

// A desktop entry value with its escapes \s, \n, \t, \r and \\ undone; any other backslash
// stays (the Exec line's own quoting uses it).
std::string unescapeDesktopValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is copied as it is.
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // The backslash is kept and continue skips the ++i below, so the next character
                // goes through the loop normally: "\$" stays "\$".
                out += value[i];
                continue;
        }
        ++i;
    }
    return out;
}

// The decimal mark comes from the system locale; 0.1234 gives "12.34%" in an English locale.
std::string percentText(float fraction) {
    return QLocale::system().toString(double(fraction) * 100.0, 'f', 2).toStdString() + "%";
}

}  // namespace

// ---- Shell -------------------------------------------------------------------------------------

void setShellService(ShellService* service) {
    gShell = service ? service : &gDesktopShell;
}

std::string basShellOpenAsPlainText(const std::string& file) {
    try {
        // Any exception counts as not opened, so callers see only "OK" or "".
        return gShell->openAsPlainText(file) == ShellOutcome::Opened ? "OK" : "";
    } catch (...) {
        return "";
    }
}

std::string basShellExecute(const std::string& file, int32_t showValue,
                            const std::string& parameters, const std::string& directory,
                            const std::string& verb, uintptr_t ownerWindow) {
    try {
        ShellRequest request;
        request.verb = verb;
        request.file = file;
        request.parameters = parameters;
        request.directory = directory;
        request.ownerWindow = ownerWindow;
        // With no parameters and no directory, the show mode is always 1. Otherwise a file whose
        // uppercased name contains ".EXE" anywhere gets 0, and any other file gets the caller's
        // showValue.
        if (parameters.empty() && directory.empty()) {
            request.showMode = 1;
        } else {
            request.showMode = asciiUpper(file).find(".EXE") != std::string::npos ? 0 : showValue;
        }
        // Each outcome returns from inside the switch; the "" after the try covers exceptions and
        // any value outside the enum.
        switch (gShell->execute(request)) {
            case ShellOutcome::Opened:
                return "OK";
            case ShellOutcome::NoAssociation:
                return "NOASSOC";
            case ShellOutcome::Failed:
                return "";
        }
    } catch (...) {
        // The caller learns only that it did not work.
    }
    return "";
}

std::string shellTargetText(const std::string& file) {
    // Only one pair of surrounding quotes is removed, and a lone quote of size 1 is left as it is.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        return file.substr(1, file.size() - 2);
    return file;
}

bool shellTargetIsWebAddress(const std::string& target) {
    return startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://");
}

std::string shellFileUrl(const std::string& path) {
    std::error_code ec;
    // A relative path is resolved against the current directory; if that fails, the path is used
    // as given.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    // Encoded byte for byte, so that a name that is not UTF-8 keeps its bytes.
    return "file://" +
           QByteArray::fromStdString(absolute.string()).toPercentEncoding("/").toStdString();
}

std::string shellWebUrl(const std::string& address) {
    return QUrl(toQString(address), QUrl::TolerantMode).toEncoded().toStdString();
}

std::string shellMimeType(const std::string& path) {
    // decodeName turns the local 8-bit path into a QString, so a name in the system encoding finds
    // the file.
    return QMimeDatabase().mimeTypeForFile(QFile::decodeName(path.c_str())).name().toStdString();
}

// The default service wires in the real process runner, URL opener and detached starter; the other
// constructor lets these be replaced.
DesktopShellService::DesktopShellService()
    : DesktopShellService(&DesktopShellService::runProcess, &DesktopShellService::openUrl,
                          &DesktopShellService::startProgram) {}

DesktopShellService::DesktopShellService(ProcessRunner runner, UrlOpener opener,
                                         ProgramStarter starter)
    : runner_(std::move(runner)), opener_(std::move(opener)), starter_(std::move(starter)) {}

ShellOutcome DesktopShellService::execute(const ShellRequest& request) {
    // An empty verb means "open", and verbs are compared lowercase, so "Open" and "EXPLORE" are
    // both accepted.
    const std::string verb = request.verb.empty() ? "open" : asciiLower(request.verb);
    const std::string target = shellTargetText(request.file);
    // Only "open" and "explore" are handled; an empty target or any other verb fails before
    // anything runs.
    if (target.empty() || (verb != "open" && verb != "explore")) return ShellOutcome::Failed;

    // A program with parameters: started directly, the parameters as one argument.
    if (!request.parameters.empty()) {
        // Exploring with parameters fails, because only "open" can start a program.
        if (verb != "open") return ShellOutcome::Failed;
        return starter_(target, {request.parameters}, request.directory) ? ShellOutcome::Opened
                                                                         : ShellOutcome::Failed;
    }

    if (shellTargetIsWebAddress(target)) {
        if (verb != "open") return ShellOutcome::Failed;
        return opener_(shellWebUrl(target)) ? ShellOutcome::Opened : ShellOutcome::Failed;
    }

    struct stat st {};
    // The target must exist: a missing path fails here, before the runner or the opener is called.
    if (::stat(target.c_str(), &st) != 0) return ShellOutcome::Failed;
    const bool isDir = S_ISDIR(st.st_mode);
    // "explore" needs a directory, while "open" on a directory goes straight to the file URL with
    // no MIME query.
    if (verb == "explore" && !isDir) return ShellOutcome::Failed;

    if (!isDir) {
        // Ask the desktop's MIME defaults first: the opener itself cannot tell "no application"
        // from other failures. When the query cannot be made, just try to open.
        const auto answer = runner_("xdg-mime", {"query", "default", shellMimeType(target)});
        // A query that ran and exited 0 but printed nothing means no default application. A query
        // that could not run, or that exited with another code, falls through to the opener.
        if (answer && answer->exitCode == 0 &&
            QString::fromStdString(answer->output).trimmed().isEmpty())
            return ShellOutcome::NoAssociation;
    }
    return opener_(shellFileUrl(target)) ? ShellOutcome::Opened : ShellOutcome::Failed;
}

ShellOutcome DesktopShellService::openAsPlainText(const std::string& path) {
    // xdg-mime prints the desktop-entry id of the default text/plain application, which is then
    // looked up in the data directories.
    const auto answer = runner_("xdg-mime", {"query", "default", "text/plain"});
    if (!answer || answer->exitCode != 0) return ShellOutcome::Failed;
    const std::string id = firstLineTrimmed(answer->output);
    const std::string entryPath = shellDesktopEntryPath(id);
    if (entryPath.empty()) return ShellOutcome::Failed;
    QFile entry(QFile::decodeName(entryPath.c_str()));
    if (!entry.open(QIODevice::ReadOnly)) return ShellOutcome::Failed;
    // The first element is the program and the rest are its arguments; the program is started
    // detached with no directory given.
    std::vector<std::string> command =
        shellDesktopEntryCommand(entry.readAll().toStdString(), entryPath, path);
    if (command.empty() || command.front().empty()) return ShellOutcome::Failed;
    const std::string program = command.front();
    command.erase(command.begin());
    return starter_(program, command, "") ? ShellOutcome::Opened : ShellOutcome::Failed;
}

std::string shellDesktopEntryPath(const std::string& id) {
    // Ids that could reach outside an applications directory are rejected: ".", "..", and any id
    // containing "/" or NUL.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos)
        return {};
    std::vector<std::string> bases;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is absolute, and otherwise ~/.local/share. It is searched
    // first, so a user's entry wins over the system's.
    if (!home.isEmpty() && home.startsWith(QLatin1Char('/'))) {
        bases.push_back(QFile::encodeName(home).toStdString());
    } else {
        bases.push_back(QFile::encodeName(QDir::homePath()).toStdString() + "/.local/share");
    }
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Unset or empty XDG_DATA_DIRS falls back to the usual pair, and relative entries are skipped.
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (d.startsWith(QLatin1Char('/'))) bases.push_back(QFile::encodeName(d).toStdString());
    for (const std::string& base : bases) {
        const std::string candidate = base + "/applications/" + id;
        struct stat st {};
        // The first base that holds a regular file of that name wins.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return {};
}

std::vector<std::string> shellDesktopEntryCommand(const std::string& entryText,
                                                  const std::string& entryPath,
                                                  const std::string& file) {
    // The keys of the [Desktop Entry] group that the command uses (not their translations).
    std::string exec;
    std::string name;
    std::string icon;
    bool terminal = false;
    bool inGroup = false;
    size_t start = 0;
    // Each line has its CR removed. Blank lines and # lines are skipped, and a group header
    // switches matching on only when it is exactly "[Desktop Entry]". Localized keys such as
    // "Name[fr]" never equal "Name", and a later duplicate key replaces an earlier one.
    while (start < entryText.size()) {
        size_t end = entryText.find('\n', start);
        if (end == std::string::npos) end = entryText.size();
        std::string line = entryText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t v = eq + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        std::string value = unescapeDesktopValue(line.substr(v));
        // Only the exact value "true" marks a terminal program.
        if (key == "Terminal") terminal = value == "true";
        if (key == "Exec") exec = std::move(value);
        if (key == "Name") name = std::move(value);
        if (key == "Icon") icon = std::move(value);
    }

    // A program for a terminal would run without one, its screen on this program's output.
    if (terminal) return {};

    // Split the Exec line into arguments. A "%" inside quotes is literal: it is doubled here so
    // that the field-code pass below gives it back as one "%".
    std::vector<std::string> tokens;
    std::string token;
    bool inToken = false;
    bool quoted = false;
    // Inside quotes, a backslash escapes only ", `, $ and \; outside quotes it stays a literal
    // character. An empty quoted "" still yields an empty argument, because the opening quote sets
    // inToken.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                token += exec[++i];
            } else if (c == '%') {
                token += "%%";
            } else {
                token += c;
            }
        } else if (c == ' ' || c == '\t') {
            // Runs of blanks outside quotes end the token once, so they never produce empty
            // arguments.
            if (inToken) tokens.push_back(std::move(token));
            token.clear();
            inToken = false;
        } else if (c == '"') {
            quoted = true;
            inToken = true;
        } else {
            token += c;
            inToken = true;
        }
    }
    if (inToken) tokens.push_back(std::move(token));

    std::vector<std::string> command;
    bool fileGiven = false;
    for (const std::string& t : tokens) {
        // A code standing alone becomes the file as a single argument, even when the file name
        // holds spaces.
        if (t == "%f" || t == "%F" || t == "%u" || t == "%U") {
            command.push_back(file);
            fileGiven = true;
            continue;
        }
        // A lone %i becomes the two arguments "--icon" and the icon when there is an icon, and
        // nothing otherwise.
        if (t == "%i") {
            if (!icon.empty()) {
                command.push_back("--icon");
                command.push_back(icon);
            }
            continue;
        }
        std::string out;
        bool hadCode = false;
        // Codes inside a token are expanded in place. "%%" becomes "%", so a quoted "50%" that was
        // doubled to "50%%" comes back as "50%"; a trailing lone "%" is kept.
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '%' || i + 1 >= t.size()) {
                out += t[i];
                continue;
            }
            const char code = t[++i];
            hadCode = hadCode || code != '%';
            switch (code) {
                case '%':
                    out += '%';
                    break;
                case 'f':
                case 'F':
                case 'u':
                case 'U':
                    out += file;
                    fileGiven = true;
                    break;
                case 'c':
                    out += name;
                    break;
                case 'i':
                    out += icon;
                    break;
                case 'k':
                    out += entryPath;
                    break;
                default:
                    break;  // deprecated or unknown codes expand to nothing
            }
        }
        if (out.empty() && hadCode) continue;  // an argument made only of empty codes
        command.push_back(std::move(out));
    }
    // An Exec line with no arguments at all gives an empty command, which the caller treats as
    // failure.
    if (command.empty()) return {};
    // With no file code in Exec, the file is appended: "gedit" becomes ["gedit", file].
    if (!fileGiven) command.push_back(file);
    return command;
}

std::optional<DesktopShellService::ProcessResult> DesktopShellService::runProcess(
    const std::string& program, const std::vector<std::string>& args) {
    QStringList arguments;
    for (const auto& a : args) arguments << toQString(a);
    QProcess process;
    // Standard input and error go to the null device, so the child cannot wait for input; only
    // standard output is collected.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(toQString(program), arguments, QIODevice::ReadOnly);
    // The process gets 5 s to start and 10 s to finish. On a timeout it is killed and the result
    // is nullopt, as it is after a crash; a nonzero exit code is still returned with the output.
    if (!process.waitForStarted(5000)) return std::nullopt;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return ProcessResult{process.exitCode(), process.readAllStandardOutput().toStdString()};
}

namespace {
// The engine needs no display: the window layer installs the desktop's opener at start-up.
DesktopShellService::UrlOpener& desktopUrlOpener() {
    // A function-local static built on first use; it stays empty until setDesktopUrlOpener
    // installs the desktop's opener.
    static DesktopShellService::UrlOpener opener;
    return opener;
}
}  // namespace

void DesktopShellService::setDesktopUrlOpener(UrlOpener opener) {
    desktopUrlOpener() = std::move(opener);
}

bool DesktopShellService::openUrl(const std::string& url) {
    const UrlOpener& opener = desktopUrlOpener();
    // Without an installed opener, every URL fails to open.
    return opener ? opener(url) : false;
}

bool DesktopShellService::startProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& directory) {
    QStringList arguments;
    for (const auto& a : args) arguments << toQString(a);
    return QProcess::startDetached(toQString(program), arguments, toQString(directory));
}

// ---- Special folders ---------------------------------------------------------------------------

std::string basGetSpecialFolder(int32_t folder) {
    // Only folder 5 is answered, with the Documents folder, or the home directory when Documents
    // is missing or not a directory; any other number gives "".
    if (folder != 5) return {};
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return QFile::encodeName(docs).toStdString();
    return QFile::encodeName(QDir::homePath()).toStdString();
}

// ---- Disk space --------------------------------------------------------------------------------

void setDiskSpaceProvider(DiskSpaceProvider* provider) {
    // Passing null restores the file-system provider.
    gDiskSpace = provider ? provider : &gFileSystemSpace;
}

bool FileSystemSpaceProvider::query(const std::string& path, int64_t& freeBytes,
                                    int64_t& totalBytes) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) return false;
    // A temp directory not made yet is measured on the file system that will hold it.
    while (!fs::exists(p, ec)) {
        const fs::path parent = p.parent_path();
        if (parent.empty() || parent == p) return false;
        p = parent;
    }
    const fs::space_info info = fs::space(p, ec);
    // A capacity of all ones means the size is unknown, so the query fails.
    if (ec || info.capacity == static_cast<std::uintmax_t>(-1)) return false;
    // available is the space a non-privileged process may use, which can be less than the truly
    // free space.
    freeBytes = static_cast<int64_t>(info.available);
    totalBytes = static_cast<int64_t>(info.capacity);
    return true;
}

std::string basGetDiskSpace(const std::string& root, const std::string& selector) {
    int64_t freeBytes = 0;
    int64_t totalBytes = 0;
    bool ok = false;
    try {
        // An exception from the provider counts as a failed query.
        ok = gDiskSpace->query(root, freeBytes, totalBytes);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        // On success the globals take the new values; on failure they go back to their start
        // values.
        gDiskRoot = firstThreeCharacters(root);
        gFreeBytes = freeBytes;
        gTotalBytes = totalBytes;
        // A file system that reports no size has no meaningful shares: both stay 0.
        if (totalBytes > 0) {
            // For a total of 1000 and 250 free, used is 0.75 and free is 0.25.
            gUsedFraction = float(double(totalBytes - freeBytes) / double(totalBytes));
            gFreeFraction = float(double(freeBytes) / double(totalBytes));
        } else {
            gUsedFraction = gFreeFraction = 0;
        }
    } else {
        gDiskRoot = "   ";
        gFreeBytes = gTotalBytes = 0;
        gUsedFraction = gFreeFraction = 0;
    }

    // The globals are refreshed whatever the selector. The selector is matched case-insensitively,
    // and an unknown one returns "1" or "0" for success.
    const std::string which = asciiUpper(selector);
    if (which == "ROOTPATH") return gDiskRoot;
    if (which == "FREEBYTES") return formatGrouped(gFreeBytes);
    if (which == "TOTALBYTES") return formatGrouped(gTotalBytes);
    if (which == "FREEPCNT") return percentText(gFreeFraction);
    if (which == "USEDPCNT") return percentText(gUsedFraction);
    return ok ? "1" : "0";
}

// Restores the same values the globals start with and puts back both default services.
void basResetApiState() {
    gDiskRoot = "   ";
    gFreeBytes = gTotalBytes = 0;
    gUsedFraction = gFreeFraction = 0;
    setShellService(nullptr);
    setDiskSpaceProvider(nullptr);
}

}  // namespace varnick
