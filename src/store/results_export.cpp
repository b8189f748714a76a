#include "store/results_export.h"

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "store/log.h"
#include "store/settings.h"

// The shipped template lives in the program's resources (resources/templates.qrc); a static
// library's resources must be pulled in by name.
static void initTemplateResources() {
    Q_INIT_RESOURCE(templates);
}

namespace varnick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The template split into its lines, their line ends (LF or CR LF) removed.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        size_t cut = end;
        if (cut > start && text[cut - 1] == '\r') --cut;
        lines.emplace_back(text, start, cut - start);
        start = last ? text.size() : end + 1;
    }
    return lines;
}

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return text;
}

// True when both paths name one existing file (also through links or "..").
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

void appendCell(std::string& line, const char* colourClass, std::string_view value) {
    line += "<td class=\"";
    line += colourClass;
    line += "\">";
    line += value;
    line += "</td>";
}

// A name as text of the UTF-8 page: each byte that is not part of valid UTF-8 becomes U+FFFD.
std::string pageText(const std::string& name) {
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return basHtmlEscape(name);
    return basHtmlEscape(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUtf8().toStdString());
}

// One exported file as an HTML row (without line end).
void htmlRow(std::string& line, int32_t f, int colour) {
    const char* colourClass = colour == 1 ? "colour1" : "colour2";
    line += "<tr>";
    appendCell(line, colourClass, pageText(gFileNames[f]));
    appendCell(line, colourClass, pageText(basGetDirnameFromFilenum(f)));
    appendCell(line, colourClass, basHtmlEscape(formatShortDate(gFileDates[f])));
    appendCell(line, colourClass, basHtmlEscape(formatGrouped(gFileSizes[f])));
    line += "</tr>";
}

// One exported file as a CSV line (without line end).
void csvLine(std::string& line, const ResultsExportRequest& request, int32_t block, int32_t f,
             int colour) {
    if (request.blockMarkers) {
        line += basCsvField(request.blockIndicators[colour == 1 ? 0 : 1], true);
        line += ',';
    }
    if (request.numberEachBlock) {
        line += std::to_string(block);
        line += ',';
    }
    line += basCsvField(gFileNames[f], true);
    line += ',';
    line += basCsvField(basGetDirnameFromFilenum(f), true);
    line += ',';
    line += basCsvField(formatShortDate(gFileDates[f]), false);
    line += ',';
    line += std::to_string(gFileSizes[f]);
}

// The template around the rows: the lines before the marker line (with the text before the
// marker as a line of its own), and the text after the marker with the lines after it.
struct TemplateParts {
    std::vector<std::string> before;
    std::string rest;  // the marker line after the marker
    std::vector<std::string> after;
};

std::optional<TemplateParts> splitTemplate(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = lines[i].find(kResultsTemplateMarker);
        if (at == std::string::npos) continue;
        TemplateParts parts;
        parts.before.assign(std::make_move_iterator(lines.begin()),
                            std::make_move_iterator(lines.begin() + std::ptrdiff_t(i)));
        if (at > 0) parts.before.push_back(lines[i].substr(0, at));
        parts.rest = lines[i].substr(at + kResultsTemplateMarker.size());
        parts.after.assign(std::make_move_iterator(lines.begin() + std::ptrdiff_t(i) + 1),
                           std::make_move_iterator(lines.end()));
        return parts;
    }
    return std::nullopt;
}

std::string descriptionOf(const std::exception& e) {
    if (const auto* vb = dynamic_cast<const VbError*>(&e)) return vb->description();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return errorDescription(errOutOfMemory);
    return e.what();
}

}  // namespace

std::string basResultsTemplatePath() {
    return gProgramDir + "/" + kResultsTemplateName;
}

std::string basDefaultResultsTemplate() {
    initTemplateResources();
    QFile file(QStringLiteral(":/templates/results_template.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

void basEnsureResultsTemplate() {
    const std::string path = basResultsTemplatePath();
    // Any entry of that name is the user's (a link to a template elsewhere, too).
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
    const std::string shipped = basDefaultResultsTemplate();
    if (shipped.empty()) return;
    try {
        SettingsFile file;
        file.createForWriting(path);
        file.write(shipped);
        file.commit();
    } catch (const VbError& e) {
        basLogMsg("Could not write the default " + std::string(kResultsTemplateName) + ": " +
                  e.description());
    }
}

std::string basExportFilePath(const std::string& directory, const std::string& fileName) {
    if (!directory.empty() && directory.back() == '/') return directory + fileName;
    return directory + "/" + fileName;
}

void basOutputResults(const ResultsExportRequest& request, bool& bResult) {
    bResult = false;
    const std::string path = basExportFilePath(request.directory, request.fileName);
    const std::string templatePath = basResultsTemplatePath();

    // The template first: nothing is created when it cannot be used.
    TemplateParts parts;
    if (request.html) {
        const std::optional<std::string> text = readWholeFile(templatePath);
        if (!text) {
            basMsgBox("Can't find template results file '" + templatePath + "'");
            return;
        }
        std::optional<TemplateParts> split = splitTemplate(*text);
        if (!split) {
            basMsgBox(std::string("Can not find insert market in template file '") +
                      kResultsTemplateName + "'. Text '" + std::string(kResultsTemplateMarker) +
                      "' missing");
            return;
        }
        parts = std::move(*split);
    }

    SettingsFile file;
    try {
        // The template is never written over. Whatever else may not be replaced (a directory or
        // an empty name, a FIFO, a device, a file the user may not write) the file refuses
        // with its reason before anything is written.
        if (sameFile(path, templatePath))
            throw VbError(errPathFileAccess,
                          "The file is the template results file '" + templatePath + "'");
        file.createForWriting(path);
    } catch (const std::exception& e) {
        basMsgBox("Error creating results file. Reason: " + descriptionOf(e));
        return;
    }

    try {
        std::string line;
        const auto writeLine = [&file, &line] {
            line += kLineEnd;
            file.write(line);
            line.clear();
        };
        if (request.html) {
            for (std::string& l : parts.before) {
                line = std::move(l);
                writeLine();
            }
        } else {
            if (request.blockMarkers) line += "Marker,";
            if (request.numberEachBlock) line += "Block#,";
            line += "Name,Directory,Date,Size";
            writeLine();
        }

        const bool byDirectory = gResultsGroupBy == rgDirectory;
        const int32_t groups = std::min(gNumMatchGroups, gMatchGroupInfo.ubound());
        int colour = 0;  // none chosen yet
        bool anyRow = false;
        for (int32_t g = 1; g <= groups; ++g) {
            const int32_t first = gMatchGroupInfo(mgFirstFile, g);
            const int32_t count = gMatchGroupInfo(mgFileCount, g);
            if (first < 1 || count < 1) continue;
            const int32_t last = std::min<int64_t>(int64_t(first) + count - 1, gNumFiles);
            for (int32_t f = first; f <= last; ++f) {
                if (f == first) {
                    if (colour == 0) {
                        const int32_t key =
                            byDirectory ? gFileDirNums[f] : gFileInfo(fiMatchNum, f);
                        colour = key % 2 == 0 ? 1 : 2;
                    } else {
                        colour = 3 - colour;
                    }
                }
                // A row is written when the next one begins, so that the text after the marker
                // can follow the last row on its line.
                if (anyRow) writeLine();
                if (request.html) {
                    htmlRow(line, f, colour);
                } else {
                    csvLine(line, request, g, f, colour);
                }
                anyRow = true;
            }
        }
        if (request.html) {
            line += parts.rest;
            writeLine();
            for (std::string& l : parts.after) {
                line = std::move(l);
                writeLine();
            }
        } else if (anyRow) {
            writeLine();
        }
        file.commit();
        bResult = true;
    } catch (const std::exception& e) {
        file.close();  // the temporary file goes; an older export stays as it was
        basMsgBox("Error outputting results data. Reason: " + descriptionOf(e));
    }
}

std::string basHtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string basCsvField(std::string_view text, bool always) {
    if (!always && text.find_first_of("\",\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 4);
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace varnick
