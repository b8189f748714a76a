// The export of the results: the duplicates of the file table, block after block in the
// results window's grouping, as an HTML page made from the template "results_template.html" in
// the program's directory, or as comma-separated text.
//
// Every text that comes from a file name is escaped for its format (HTML entities; quoted CSV
// fields with doubled quotes), so every row reads back with its columns. The export is written
// to a temporary file beside the target and renamed over it only when complete: a failed
// export leaves no partial file and keeps an older export of the same name. The template is
// read before anything is created, and an export named as the template is refused, as is a
// name that is not a regular file the user may write (a directory, a FIFO, a device, a
// read-only file). The temporary files that saves and exports of a process that has ended (the
// program ended during the writing) left in the directory are removed at the next export into
// it (store/replacing_file.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varnick {

inline constexpr const char* kResultsTemplateName = "results_template.html";
inline constexpr std::string_view kResultsTemplateMarker = "<File_data_inserted_here>";

// OutputFormat: the stored texts of the two formats.
inline constexpr const char* ofCsv = "CSV";
inline constexpr const char* ofHtml = "HTML";

// What the export dialog hands to the writer.
struct ResultsExportRequest {
    bool html = true;
    std::string directory;  // the export's directory, without a trailing "/"
    std::string fileName;
    bool numberEachBlock = false;                // CSV: the block number
    bool blockMarkers = false;                   // CSV: the block's marker
    std::array<std::string, 2> blockIndicators;  // the markers of colour numbers 1 and 2
};

// gProgramDir + "/results_template.html".
std::string basResultsTemplatePath();
// The template that ships with the program.
std::string basDefaultResultsTemplate();
// Writes the shipped template into the program's directory when no template is there. A
// failure is logged and start-up goes on (an HTML export then reports the missing template).
void basEnsureResultsTemplate();

// The export file's path: the directory, "/" and the file name.
std::string basExportFilePath(const std::string& directory, const std::string& fileName);

// Writes the export of the file table as grouped by gMatchGroupInfo (groups 1 to
// gNumMatchGroups) and gResultsGroupBy. Failures are shown as messages; bResult is true only
// when the file was written completely.
void basOutputResults(const ResultsExportRequest& request, bool& bResult);

// A text as HTML character data or attribute value: & < > " ' become entities.
std::string basHtmlEscape(std::string_view text);
// A CSV field: quoted, with its quotes doubled, when always is set or the text holds a double
// quote, a comma, CR or LF; otherwise unchanged.
std::string basCsvField(std::string_view text, bool always);

}  // namespace varnick
