// The lists files of a profile's last scan.
//
// "<profile>.files", one record per entry of the file table:
//     "Name",DirNum,Size,Date,MatchNum,Ticked,Status,"LocalCopy"
// "<profile>.dir", one record per record of the directory table:
//     Index,"Path","Kind",Parent
// Every record ends with CR LF. A text field stands in double quotes with each `"` inside it
// doubled; names on Linux may hold quotes, commas and line breaks, and all of them read back.
// Numbers are plain decimal (sizes 64-bit). A date is #yyyy-mm-dd hh:mm:ss#, #yyyy-mm-dd# at
// midnight, #hh:mm:ss# on the zero date 1899-12-30, and nothing at all for no date.
//
// Saving goes through ReplacingFile: the old list is replaced only by a complete new one, so a
// failed save leaves the previous list whole.
//
// Loading reads record by record; a record runs to the first line end (CR LF, LF or CR) that
// is not inside a quoted text. One damaged line costs one record: a stray quote ends its record
// at its own line end, and a record that runs on over line ends is taken only when it reads
// as a whole record, else only its first line is dropped (see RecordReader). Nothing read is
// trusted:
// - A record that does not read as its fields (a field that does not convert to its type, too
//   few or too many fields, a quote that never closes) is dropped with a log line and reading
//   goes on. When a list holds records and not one of them reads, the file is no list at all:
//   the files list is then ignored with "Error loading old files list. List ignored", the
//   directory list with "Error loading results from file '...dir'. Process aborted".
// - A directory record keeps its place: its number must equal its position in the list, so a
//   dropped record leaves an empty slot instead of shifting every later directory (the files
//   list addresses directories by position). A record whose parent is neither -1 nor one of
//   the list's records is dropped the same way.
// - A file whose directory number does not name a record of the profile's directory list is
//   dropped. The check reads the ".dir" file itself (with the rules above), so it holds
//   whichever of the two lists is loaded first.
// - A local-copy path that does not lie below the temp directory is cleared (the file stays):
//   the program reads, writes and deletes local copies, never files elsewhere. It does not
//   count as a dropped record: after a change of the temp path every saved copy lies outside.
// Only the first few problems of a list are logged one by one, then their number: while no log
// is open every log line is a message box.
#include "store/lists_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "store/log.h"
#include "store/replacing_file.h"
#include "store/settings.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;
// Size of one read and of the write buffer.
constexpr size_t kIoChunk = size_t{1} << 20;
// Size of one read of the count of a list's lines.
constexpr size_t kCountChunk = size_t{256} << 10;
// Problems of one list that are logged line by line before only their number is.
constexpr size_t kProblemsLogged = 5;
constexpr int32_t kFileTableStep = 5000;

std::string listPath(const char* extension) {
    return gProfilesDir + "/" + gProfileName + extension;
}

// A profile name that would lead out of the profiles directory (a "/", a control character,
// "." or "..") names no lists: they are neither read nor written, as its settings file is not.
bool listNameRefused() {
    return !gProfileName.empty() && !basProfileNameIsSafe(gProfileName);
}

// ---- Writing --------------------------------------------------------------------------------

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (size_t q; (q = text.find('"')) != std::string_view::npos; text.remove_prefix(q + 1)) {
        out.append(text.data(), q + 1);
        out += '"';
    }
    out.append(text);
    out += '"';
}

void appendNumber(std::string& out, int64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

void appendDate(std::string& out, const DateTime& date) {
    if (date.isEmpty()) return;
    const CivilTime c = date.civil();
    out += '#';
    if (!date.hasZeroDate()) {
        if (c.year >= 0 && c.year <= 9999) {
            appendTwoDigits(out, c.year / 100);
            appendTwoDigits(out, c.year % 100);
        } else {
            appendNumber(out, c.year);
        }
        out += '-';
        appendTwoDigits(out, c.month);
        out += '-';
        appendTwoDigits(out, c.day);
        if (date.isMidnight()) {
            out += '#';
            return;
        }
        out += ' ';
    }
    appendTwoDigits(out, c.hour);
    out += ':';
    appendTwoDigits(out, c.minute);
    out += ':';
    appendTwoDigits(out, c.second);
    out += '#';
}

// ---- Generations and damaged lists ----------------------------------------------------------

// The first record of a list saved by this program: "#Generation","<stamp>". No file or
// directory record has two fields, so it is never taken for one.
constexpr std::string_view kGenerationKey = "#Generation";
// The name a damaged list is kept under, after the list's own name.
constexpr const char* kDamagedSuffix = ".damaged";

std::string newGenerationStamp() {
    std::random_device random;
    const uint64_t value = (uint64_t{random()} << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A list that loaded with dropped records: the next save keeps that file, as long as it is still
// the file that was read (the same file, length and time of change).
struct DamagedList {
    bool pending = false;
    struct stat read {};

    void mark(int fd) { pending = ::fstat(fd, &read) == 0; }
    bool isStill(const struct stat& st) const {
        return st.st_dev == read.st_dev && st.st_ino == read.st_ino && st.st_size == read.st_size &&
               st.st_mtim.tv_sec == read.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
    }
};
DamagedList gDamagedFiles;
DamagedList gDamagedDirs;

// Keeps the damaged list that target still is as target + ".damaged" (replacing an older kept
// list): a hard link when the file system has them, else a copy.
void keepDamaged(const DamagedList& damaged, const std::string& target) {
    struct stat st {};
    if (!damaged.pending || ::lstat(target.c_str(), &st) != 0 || !damaged.isStill(st))
        return;  // changed since it was read: not the damaged list
    const std::string kept = target + kDamagedSuffix;
    ::unlink(kept.c_str());
    if (::link(target.c_str(), kept.c_str()) == 0) return;
    std::error_code ec;
    std::filesystem::copy_file(target, kept, std::filesystem::copy_options::overwrite_existing, ec);
}

// What tells the saves of the two lists apart.
struct ListKind {
    const char* procedure;  // whose error message reports what the save raised
    const char* extension;
    DamagedList& damaged;
    // Appends the records to the new list; false when a write failed.
    bool (*appendRecords)(ReplacingFile&);
    // Every save of the files list is a new generation, so that should the program end before
    // the directory list and the profile carry its stamp too, loading sees the mixture.
    bool newGeneration;
};

// The save of one list in two steps. prepare() writes the generation record and the records;
// the new list is not yet flushed nor in place, and what preparing raised is kept. finish(),
// under the list's trap, reports what prepare() raised, or keeps a list that loaded damaged,
// puts the new one in place and shows the list's message on a failure of either step; the old
// list then stays.
class ListSave {
  public:
    explicit ListSave(const ListKind& kind) : kind_(kind) {}

    void prepare() {
        try {
            if (kind_.newGeneration) basStartListsGeneration();
            ok_ = !listNameRefused() && writer_.open(listPath(kind_.extension));
            if (ok_) {
                if (gListsGeneration.empty()) gListsGeneration = newGenerationStamp();
                std::string& out = writer_.buffer();
                appendQuoted(out, kGenerationKey);
                out += ',';
                appendQuoted(out, gListsGeneration);
                out += "\r\n";
                ok_ = kind_.appendRecords(writer_);
            }
        } catch (...) {
            error_ = std::current_exception();
            writer_.discard();
            ok_ = false;
        }
    }
    // The new list to flush before finish(), or nullptr when preparing failed.
    ReplacingFile* file() { return ok_ ? &writer_ : nullptr; }
    void finish() {
        trapErrors(kind_.procedure, kMain, [&] {
            if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
            if (ok_) keepDamaged(kind_.damaged, writer_.target());
            ok_ = ok_ && writer_.commit();
            writer_.discard();
            if (ok_) kind_.damaged.pending = false;  // kept once; later saves leave it alone
            if (!ok_) {
                basMsgBox("Error saving results to file '" + gProfilesDir + "/" + gProfileName +
                              kind_.extension + "'. Process aborted",
                          vbOKOnly);
            }
        });
    }

  private:
    const ListKind& kind_;
    ReplacingFile writer_;
    bool ok_ = false;
    std::exception_ptr error_;
};

// ---- Reading --------------------------------------------------------------------------------

// The first CR or LF in [p, end), end when there is none. Eight bytes at a time: a byte of a
// word is flagged when it equals the sought byte, and no byte below the first one that does is
// flagged (the borrow of the subtraction only runs upwards from a byte that equals it).
const char* findLineEnd(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighs = 0x8080808080808080ULL;
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t lf = word ^ (kOnes * '\n');
            const uint64_t cr = word ^ (kOnes * '\r');
            const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
            if (hit != 0) return p + std::countr_zero(hit) / 8;
        }
    }
    while (p != end && *p != '\r' && *p != '\n') ++p;
    return p;
}

// Hands out the records of a list file one by one, reading the file in chunks so that a list of
// a million files never sits in memory as a whole.
//
// A record runs to the first line end outside a quoted text. The scan follows the fields: a
// quote opens a text only where a field begins, and a closing quote must be followed by the
// field's end. Where a record breaks these rules it is damaged, and it is only its first line:
// a stray quote therefore costs the line it stands in, never the lines up to the next stray
// quote. A record that runs on over line ends (a name holding a line break) is handed out
// whole; when it then does not read as a record, dropRunOn() gives up only its first line and
// reading goes on with the line after it.
class RecordReader {
  public:
    explicit RecordReader(int fd) : fd_(fd), buf_(kIoChunk) {}

    // The next record that is not empty, without its line end; false at the end of the file.
    // line is the line of the file on which the record starts. The view stays valid until the
    // next call.
    bool next(std::string_view& record, int64_t& line) {
        for (;;) {
            size_t i = pos_ + scanned_;
            bool found = false;
            bool broken = false;
            for (; i < len_; ++i) {
                const char ch = buf_[i];
                const bool eol = ch == '\r' || ch == '\n';
                const bool blank = ch == ' ' || ch == '\t';
                switch (state_) {
                    case Scan::FieldStart:
                        if (ch == '"') {
                            state_ = Scan::Quoted;
                        } else if (eol) {
                            found = true;
                        } else if (!blank && ch != ',') {
                            state_ = Scan::Bare;
                        }
                        break;
                    case Scan::Bare:
                        if (ch == ',') {
                            state_ = Scan::FieldStart;
                        } else if (eol) {
                            found = true;
                        } else if (ch == '"') {
                            state_ = Scan::Broken;
                        }
                        break;
                    case Scan::Quoted:
                        if (ch == '"') {
                            state_ = Scan::QuoteSeen;
                        } else if (eol && firstBreak_ == kNoBreak) {
                            firstBreak_ = i - pos_;
                        }
                        break;
                    case Scan::QuoteSeen:  // a doubled quote, or the end of the text
                        if (ch == '"') {
                            state_ = Scan::Quoted;
                        } else if (ch == ',') {
                            state_ = Scan::FieldStart;
                        } else if (eol) {
                            found = true;
                        } else {
                            state_ = blank ? Scan::AfterQuoted : Scan::Broken;
                        }
                        break;
                    case Scan::AfterQuoted:
                        if (ch == ',') {
                            state_ = Scan::FieldStart;
                        } else if (eol) {
                            found = true;
                        } else if (!blank) {
                            state_ = Scan::Broken;
                        }
                        break;
                    case Scan::Broken:
                        found = eol;
                        break;
                }
                if (found) break;
                if (state_ == Scan::Broken && firstBreak_ != kNoBreak) {
                    broken = true;
                    break;
                }
            }
            scanned_ = i - pos_;
            if (broken) {
                if (takeFirstLine(record, line)) return true;
                continue;
            }
            if (found) {
                // A CR that ends the chunk may have its LF in the next one.
                if (buf_[i] == '\r' && i + 1 == len_ && !eof_) {
                    fill();
                    continue;
                }
                if (take(i, afterLineEnd(i), record, line)) return true;
                continue;
            }
            if (!eof_ && fill()) continue;
            if (pos_ == len_) return false;
            if (state_ == Scan::Quoted && firstBreak_ != kNoBreak) {
                // A quote that never closes: only the record's first line is damaged.
                if (takeFirstLine(record, line)) return true;
                continue;
            }
            if (take(len_, len_, record, line)) return true;
        }
    }

    // The last record ran on over line ends and did not read: only its first line is given up,
    // and the next record starts on the line after it.
    void dropRunOn() {
        if (!lastRanOn_) return;
        pos_ = rewindTo_;
        line_ = lastLine_ + 1;
        scanned_ = 0;
        lastRanOn_ = false;
    }

    // As next(), but the record is offered to read() first when it may be a plain line: a
    // line whose end is in the buffer, not empty. A line that read() takes as a whole record is
    // a record by the rules above (a record that reads has no stray quote, no quote left open
    // and no line end inside it), so it is handed out without the scan; else the scan hands out
    // the record, and read() reads that. ok is what read() said of the record handed out.
    template <class Read>
    bool next(std::string_view& record, int64_t& line, bool& ok, Read&& read) {
        if (peekLine(record) && read(record)) {
            take(peekEnd_, afterLineEnd(peekEnd_), record, line);
            ok = true;
            return true;
        }
        if (!next(record, line)) return false;
        ok = read(record);
        return true;
    }

  private:
    enum class Scan : uint8_t { FieldStart, Bare, Quoted, QuoteSeen, AfterQuoted, Broken };

    // The line the next record begins with, without its line end, when that line end is in the
    // buffer (reading more where the buffer ends first) and the line is not empty.
    bool peekLine(std::string_view& text) {
        if (scanned_ != 0) return false;  // not at the start of a record
        for (;;) {
            const char* start = buf_.data() + pos_;
            const char* end = buf_.data() + len_;
            const char* at = findLineEnd(start, end);
            // A CR that ends the buffer may have its LF in the next read.
            if (at != end && !(*at == '\r' && at + 1 == end && !eof_)) {
                if (at == start) return false;  // an empty line: the scan passes over it
                peekEnd_ = static_cast<size_t>(at - buf_.data());
                text = std::string_view(start, static_cast<size_t>(at - start));
                return true;
            }
            if (eof_ || !fill()) return false;
        }
    }
    static constexpr size_t kNoBreak = static_cast<size_t>(-1);

    size_t afterLineEnd(size_t i) const {
        return (buf_[i] == '\r' && i + 1 < len_ && buf_[i + 1] == '\n') ? i + 2 : i + 1;
    }

    // Takes the record pos_..end and moves on to next; false for an empty record.
    bool take(size_t end, size_t next, std::string_view& record, int64_t& line) {
        record = std::string_view(buf_.data() + pos_, end - pos_);
        line = line_;
        lastLine_ = line_;
        lastRanOn_ = firstBreak_ != kNoBreak;
        if (lastRanOn_) {
            rewindTo_ = afterLineEnd(pos_ + firstBreak_);
            line_ += 1 + lineBreaks(record);
        } else {
            line_ += 1;
        }
        pos_ = next;
        scanned_ = 0;
        state_ = Scan::FieldStart;
        firstBreak_ = kNoBreak;
        return !record.empty();
    }

    // Takes the first line of a damaged record that ran on over line ends.
    bool takeFirstLine(std::string_view& record, int64_t& line) {
        const size_t end = pos_ + firstBreak_;
        firstBreak_ = kNoBreak;
        return take(end, afterLineEnd(end), record, line);
    }

    static int64_t lineBreaks(std::string_view s) {
        int64_t n = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++n;
        }
        return n;
    }

    // Moves the unread rest to the front and reads more; false at the end of the file.
    bool fill() {
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
            len_ -= pos_;
            pos_ = 0;
        }
        if (len_ == buf_.size()) buf_.resize(buf_.size() * 2);  // one record longer than a chunk
        for (;;) {
            const ssize_t n = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
            if (n < 0) {
                if (errno == EINTR) continue;
                raiseErrno(errno);
            }
            if (n == 0) {
                eof_ = true;
                return false;
            }
            len_ += static_cast<size_t>(n);
            return true;
        }
    }

    int fd_;
    std::vector<char> buf_;
    size_t pos_ = 0;      // start of the current record
    size_t len_ = 0;      // bytes in the buffer
    size_t scanned_ = 0;  // bytes of the current record already scanned
    Scan state_ = Scan::FieldStart;
    size_t firstBreak_ = kNoBreak;  // the first line end inside a text, from pos_
    bool eof_ = false;
    int64_t line_ = 1;
    // The last record handed out, for dropRunOn().
    bool lastRanOn_ = false;
    size_t rewindTo_ = 0;
    int64_t lastLine_ = 0;
    size_t peekEnd_ = 0;  // where the line of the last peekLine() ends
};

// Reads the fields of one record from left to right. Blanks around a field are allowed.
class FieldReader {
  public:
    explicit FieldReader(std::string_view record)
        : p_(record.data()), e_(record.data() + record.size()) {}

    // A quoted text with "" for each quote, or an unquoted text up to the next comma. A text
    // holding a NUL byte does not read: names and paths reach the system as C strings, where
    // "d6<NUL>/sub" would be "d6".
    bool text(std::string& out) {
        out.clear();
        skipBlanks();
        if (p_ != e_ && *p_ == '"') {
            ++p_;
            for (;;) {
                const char* q = static_cast<const char*>(std::memchr(p_, '"', size()));
                if (!q) return false;
                out.append(p_, q);
                p_ = q + 1;
                if (p_ == e_ || *p_ != '"') return !holdsNul(out);
                out += '"';
                ++p_;
            }
        }
        const char* start = p_;
        while (p_ != e_ && *p_ != ',') {
            if (*p_ == '"' || *p_ == '\0') return false;
            ++p_;
        }
        const char* end = p_;
        while (end != start && isBlank(end[-1])) --end;
        out.assign(start, end);
        return true;
    }

    // A decimal number as std::from_chars reads it: an optional "-", then digits.
    bool number(int64_t& out, int64_t lowest, int64_t highest) {
        skipBlanks();
        // Up to 18 digits cannot overflow: read them here, and leave longer numbers (and what
        // is no number) to from_chars.
        const char* p = p_ != e_ && *p_ == '-' ? p_ + 1 : p_;
        const char* const limit = p + std::min<ptrdiff_t>(e_ - p, 18);
        int64_t value = 0;
        const char* q = p;
        for (; q != limit && isDigit(*q); ++q) value = value * 10 + (*q - '0');
        if (q != p && (q == e_ || !isDigit(*q))) {
            out = p == p_ ? value : -value;
            p_ = q;
        } else {
            const auto r = std::from_chars(p_, e_, out);
            if (r.ec != std::errc{}) return false;
            p_ = r.ptr;
        }
        return out >= lowest && out <= highest;
    }
    bool number32(int64_t& out) { return number(out, INT32_MIN, INT32_MAX); }

    // Nothing for no date, or a date between "#" characters.
    bool date(DateTime& out) {
        skipBlanks();
        if (p_ == e_ || *p_ == ',') {
            out = DateTime();
            return true;
        }
        if (*p_ != '#') return false;
        const char* close = static_cast<const char*>(std::memchr(p_ + 1, '#', size() - 1));
        if (!close) return false;
        const bool ok = parseDate(p_ + 1, close, out);
        p_ = close + 1;
        return ok;
    }

    // The separator after a field: a comma before the next field, the record's end after the
    // last one.
    bool separator(bool last) {
        skipBlanks();
        if (last) return p_ == e_;
        if (p_ == e_ || *p_ != ',') return false;
        ++p_;
        return true;
    }

  private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool holdsNul(const std::string& s) { return std::memchr(s.data(), 0, s.size()); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    size_t size() const { return static_cast<size_t>(e_ - p_); }
    void skipBlanks() {
        while (p_ != e_ && isBlank(*p_)) ++p_;
    }

    // 1 to maxDigits digits, and no more.
    static bool digits(const char*& p, const char* e, int maxDigits, int& value) {
        int n = 0;
        value = 0;
        for (; p != e && isDigit(*p); ++p, ++n) {
            if (n == maxDigits) return false;
            value = value * 10 + (*p - '0');
        }
        return n > 0;
    }
    static bool expect(const char*& p, const char* e, char c) {
        if (p == e || *p != c) return false;
        ++p;
        return true;
    }
    static bool time(const char*& p, const char* e, CivilTime& c) {
        return digits(p, e, 2, c.hour) && c.hour < 24 && expect(p, e, ':') &&
               digits(p, e, 2, c.minute) && c.minute < 60 && expect(p, e, ':') &&
               digits(p, e, 2, c.second) && c.second < 60;
    }
    static int daysInMonth(int year, int month) {
        static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : kDays[month - 1];
    }
    // yyyy-mm-dd hh:mm:ss, yyyy-mm-dd or hh:mm:ss (the zero date's time).
    static bool parseDate(const char* p, const char* e, DateTime& out) {
        while (p != e && isBlank(*p)) ++p;
        while (e != p && isBlank(e[-1])) --e;
        CivilTime c;  // the zero date at midnight
        const char* q = p;
        while (q != e && isDigit(*q)) ++q;
        if (q != e && *q == ':') {
            if (!time(p, e, c)) return false;
        } else {
            const bool negative = p != e && *p == '-';
            if (negative) ++p;
            if (!digits(p, e, 9, c.year)) return false;
            if (negative) c.year = -c.year;
            if (!expect(p, e, '-') || !digits(p, e, 2, c.month) || c.month < 1 || c.month > 12 ||
                !expect(p, e, '-') || !digits(p, e, 2, c.day) || c.day < 1 ||
                c.day > daysInMonth(c.year, c.month))
                return false;
            if (p != e) {
                if (!isBlank(*p)) return false;
                while (p != e && isBlank(*p)) ++p;
                if (!time(p, e, c)) return false;
            }
        }
        if (p != e) return false;
        out = DateTime::fromCivil(c);
        return true;
    }

    const char* p_;
    const char* e_;
};

// Problems met while loading one list, for the log.
class ProblemLog {
  public:
    explicit ProblemLog(std::string list) : list_(std::move(list)) {}
    // what() builds the text; it runs only for the problems that are logged one by one.
    template <class F>
    void add(int64_t line, F&& what) {
        if (texts_.size() < kProblemsLogged)
            texts_.push_back(list_ + ", line " + std::to_string(line) + ": " + what());
        ++count_;
    }
    size_t count() const { return count_; }
    void report() const {
        for (const std::string& text : texts_) basLogMsg(text);
        if (count_ > texts_.size())
            basLogMsg(list_ + ": " + std::to_string(count_ - texts_.size()) +
                      " more problems, not logged one by one");
    }

  private:
    std::string list_;
    std::vector<std::string> texts_;
    size_t count_ = 0;
};

// True when record is a generation record; its stamp goes to stamp.
bool readGenerationRecord(std::string_view record, std::string& stamp) {
    FieldReader f(record);
    std::string key;
    return f.text(key) && key == kGenerationKey && f.separator(false) && f.text(stamp) &&
           f.separator(true);
}

// The generation stamp of a list file: "" when it has none or does not exist.
std::string listGeneration(const std::string& path) {
    std::string stamp;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return stamp;
    const UniqueFd guard(fd);
    RecordReader reader(fd);
    std::string_view record;
    int64_t line = 0;
    if (reader.next(record, line)) readGenerationRecord(record, stamp);
    return stamp;
}

// The profile and its two lists are one generation when they carry one stamp (lists and
// profiles saved before there were stamps carry none, and are one generation too).
bool oneGeneration(const std::string& files, const std::string& dirs) {
    return files == dirs && dirs == gListsGeneration;
}

// A slot of the directory table whose record was dropped.
DirRecord emptyDirRecord() {
    return DirRecord{"", '\0', -1, false};
}

// What a directory list file holds, read by the rules at the top of this file.
struct DirListContent {
    bool exists = false;
    std::string generation;       // the stamp of its generation record, "" without one
    DamagedList file;             // the file read, should it turn out damaged
    bool readFailed = false;      // the file could not be opened or read to its end
    int32_t records = 0;          // records met
    int32_t taken = 0;            // records read into their place
    int32_t count = 0;            // the last place taken: the number of directories
    std::vector<DirRecord> recs;  // 0..count, only when the records are kept
    std::vector<char> usable;     // 0..count: the place holds a record
    ProblemLog problems{""};

    bool holds(int64_t dirNum) const {
        return dirNum >= 1 && dirNum <= count && usable[static_cast<size_t>(dirNum)];
    }
};

void readDirList(const std::string& path, bool keepRecords, DirListContent& c) {
    c.problems = ProblemLog("Directory list '" + path + "'");
    c.usable.assign(1, 0);
    c.recs.assign(1, DirRecord{});
    std::vector<int32_t> parents(1, 0);
    std::vector<int64_t> lines(1, 0);
    if (listNameRefused()) return;  // as a missing list
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        c.exists = errno != ENOENT && errno != ENOTDIR;
        c.readFailed = c.exists;
        return;
    }
    c.exists = true;
    c.file.mark(fd);
    c.file.pending = false;
    const UniqueFd guard(fd);
    try {
        RecordReader reader(fd);
        std::string_view record;
        int64_t line = 0;
        std::string dirPath;
        std::string kind;
        int64_t index = 0;
        int64_t parent = 0;
        const auto read = [&](std::string_view text) {
            FieldReader f(text);
            return f.number32(index) && f.separator(false) && f.text(dirPath) &&
                   f.separator(false) && f.text(kind) && f.separator(false) && f.number32(parent) &&
                   f.separator(true);
        };
        bool ok = false;
        // The first record: the stamp of the list's generation, or the first directory.
        bool more = reader.next(record, line);
        if (more && readGenerationRecord(record, c.generation)) {
            more = reader.next(record, line, ok, read);
        } else if (more) {
            ok = read(record);
        }
        for (; more && c.records < INT32_MAX; more = reader.next(record, line, ok, read)) {
            const int32_t place = ++c.records;
            bool usable = false;
            if (!ok) {
                reader.dropRunOn();
                c.problems.add(line, [] { return "not a directory record. Line dropped"; });
            } else if (index != place) {
                c.problems.add(line, [&] {
                    return "number " + std::to_string(index) + " where " + std::to_string(place) +
                           " belongs. Line dropped";
                });
            } else {
                usable = true;
                ++c.taken;
                c.count = place;
            }
            c.usable.push_back(usable);
            parents.push_back(static_cast<int32_t>(parent));
            lines.push_back(line);
            if (keepRecords) {
                c.recs.push_back(usable
                                     ? DirRecord{std::move(dirPath), kind.empty() ? '\0' : kind[0],
                                                 static_cast<int32_t>(parent), false}
                                     : emptyDirRecord());
            }
        }
    } catch (const VbError&) {
        c.readFailed = true;  // keeps what was read so far
    }
    const size_t n = static_cast<size_t>(c.count) + 1;
    c.usable.resize(n);
    if (keepRecords) c.recs.resize(n);
    for (int32_t k = 1; k <= c.count; ++k) {
        const int32_t parent = parents[static_cast<size_t>(k)];
        if (!c.usable[static_cast<size_t>(k)] || parent == -1 || (parent >= 1 && parent <= c.count))
            continue;
        c.problems.add(lines[static_cast<size_t>(k)], [&] {
            return "parent " + std::to_string(parent) + " is not in the list. Line dropped";
        });
        c.usable[static_cast<size_t>(k)] = 0;
        if (keepRecords) c.recs[static_cast<size_t>(k)] = emptyDirRecord();
    }
}

// True when a local-copy path names an entry below the temp directory, without "." or ".."
// steps that could lead out of it.
bool liesInTempDir(const std::string& path) {
    std::string_view base(gTempDir);
    if (base.empty()) return false;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return false;
    std::string_view rest(path);
    rest.remove_prefix(base.size() + 1);
    for (;;) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// The line ends of a file from its current offset on (which stays): no list holds more records.
// Read in reads that stay in the processor's cache, counted in blocks whose count fits 32 bits
// (a loop the compiler turns into vector instructions).
int64_t countLineEnds(int fd) {
    std::vector<char> buf(kCountChunk);
    int64_t lines = 0;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n <= 0) break;
        uint32_t count = 0;
        for (ssize_t i = 0; i < n; ++i) count += buf[static_cast<size_t>(i)] == '\n';
        lines += count;
        at += n;
    }
    return lines;
}

void growFileTable(int32_t slot) {
    basRedimFilesArrays(slot + kFileTableStep, true);
    if (gFileNames.ubound() < slot) raise(errOutOfMemory);  // the resize was refused
}

}  // namespace

void basStartListsGeneration() {
    gListsGeneration = newGenerationStamp();
}

namespace {

// The records of each list, appended to the new list; false when a write failed.
bool appendFilesRecords(ReplacingFile& w) {
    std::string& out = w.buffer();
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        const std::string& name = gFileNames[i];
        if (name.empty()) break;
        appendQuoted(out, name);
        out += ',';
        appendNumber(out, gFileDirNums[i]);
        out += ',';
        appendNumber(out, gFileSizes[i]);
        out += ',';
        appendDate(out, gFileDates[i]);
        out += ',';
        appendNumber(out, gFileInfo(fiMatchNum, i));
        out += ',';
        appendNumber(out, gFileInfo(fiTicked, i));
        out += ',';
        appendNumber(out, gFileInfo(fiStatus, i));
        out += ',';
        appendQuoted(out, gFileLocalCopies[i]);
        out += "\r\n";
        if (!w.writeIfFull()) return false;
    }
    return true;
}

bool appendDirsRecords(ReplacingFile& w) {
    std::string& out = w.buffer();
    for (int32_t i = 1; i <= gNumDirs; ++i) {
        const DirRecord& r = gDirList[i];
        appendNumber(out, i);
        out += ',';
        appendQuoted(out, r.Path);
        out += ',';
        appendQuoted(out, r.Kind == '\0' ? std::string_view() : std::string_view(&r.Kind, 1));
        out += ',';
        appendNumber(out, r.Parent);
        out += "\r\n";
        if (!w.writeIfFull()) return false;
    }
    return true;
}

const ListKind kFilesList{"basSaveFilesList", ".files", gDamagedFiles, appendFilesRecords, true};
const ListKind kDirsList{"basSaveDirsList", ".dir", gDamagedDirs, appendDirsRecords, false};

void saveList(const ListKind& kind) {
    ListSave save(kind);
    save.prepare();
    save.finish();
}

}  // namespace

void basSaveFilesList() {
    saveList(kFilesList);
}

void basSaveDirsList() {
    saveList(kDirsList);
}

void basSaveListsAndProfile() {
    ListSave files(kFilesList);
    ListSave dirs(kDirsList);
    ProfileSave profile;
    files.prepare();
    dirs.prepare();
    profile.prepare();

    std::vector<ReplacingFile*> written;
    for (ReplacingFile* f : {files.file(), dirs.file(), profile.file()})
        if (f != nullptr) written.push_back(f);
    flushTogether(written);

    files.finish();
    dirs.finish();
    profile.finish();
}

bool gListsLoadedWhole = true;

namespace {

// The files list whose reading waits for basLoadDirsList: the directory list could not be read
// when the files list was (its path, "" for none).
std::string gFilesListOwed;

// Reads the files list (basLoadFilesList). The directory list is read along to check the
// generation and the directory numbers; when it cannot be read and mayWait is set, the files
// list is left to the next basLoadDirsList, which reads the directory list again and reports a
// failure as its own: a passing failure to open it must not condemn the files list as a mixed
// generation. Without mayWait a directory list that cannot be read is no mixed generation
// either: the files whose directories were not read are dropped as damaged records.
bool loadFilesList(bool mayWait) {
    bool result = false;
    gListsLoadedWhole = false;
    gDamagedFiles = DamagedList{};
    gFilesListOwed.clear();
    trapErrors("basLoadFilesList", kMain, [&] {
        gNumFiles = 0;
        if (listNameRefused()) return;  // as a missing list
        const std::string path = listPath(".files");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return;
            raiseErrno(errno);
        }
        const UniqueFd guard(fd);

        DirListContent dirs;
        readDirList(listPath(".dir"), false, dirs);
        if (dirs.readFailed && mayWait) {
            gFilesListOwed = path;
            // Should no directory list be loaded after it, a save keeps the list unread.
            gDamagedFiles.mark(fd);
            basFileTableChanged();
            result = true;
            return;
        }
        // The stamps that must agree: without a directory list read to its end, only the
        // files list's and the profile's.
        const auto sameGeneration = [&](const std::string& files) {
            return dirs.readFailed ? files == gListsGeneration
                                   : oneGeneration(files, dirs.generation);
        };

        // Room for every record at once: a table grown step by step through a list of a million
        // files moves its columns over and over.
        // (The table is kept a step ahead of its last row.)
        basReserveFilesArrays(static_cast<int32_t>(
            std::min<int64_t>(countLineEnds(fd) + kFileTableStep + 1, INT32_MAX)));

        ProblemLog problems("Files list '" + path + "'");
        RecordReader reader(fd);
        std::string_view record;
        int64_t line = 0;
        int64_t records = 0;
        int64_t readable = 0;
        std::string name;
        std::string copy;
        int64_t dirNum = 0, size = 0, matchNum = 0, ticked = 0, status = 0;
        DateTime date;
        const auto read = [&](std::string_view text) {
            FieldReader f(text);
            return f.text(name) && f.separator(false) && f.number32(dirNum) && f.separator(false) &&
                   f.number(size, INT64_MIN, INT64_MAX) && f.separator(false) && f.date(date) &&
                   f.separator(false) && f.number32(matchNum) && f.separator(false) &&
                   f.number32(ticked) && f.separator(false) && f.number32(status) &&
                   f.separator(false) && f.text(copy) && f.separator(true);
        };
        bool ok = false;
        bool mixed = false;
        // The first record: the stamp of the list's generation, or (a list saved before there
        // were stamps) the first file.
        bool more = reader.next(record, line);
        if (more) {
            std::string generation;
            const bool stamped = readGenerationRecord(record, generation);
            if (!sameGeneration(generation)) {
                // Lists and profile of different saves: nothing in them can be trusted.
                mixed = true;
                more = false;
            } else if (stamped) {
                more = reader.next(record, line, ok, read);
            } else {
                ok = read(record);
            }
        } else if (!sameGeneration("")) {
            mixed = true;  // a list without a single record has no stamp either
        }
        for (; more; more = reader.next(record, line, ok, read)) {
            ++records;
            if (!ok) {
                reader.dropRunOn();
                problems.add(line, [] { return "not a file record. Line dropped"; });
                continue;
            }
            ++readable;
            if (status == fsPruned) continue;
            if (!dirs.holds(dirNum)) {
                problems.add(line, [&] {
                    return "directory number " + std::to_string(dirNum) +
                           " is not in the directory list. Line dropped";
                });
                continue;
            }
            // A copy outside the temp directory is never used; it is no damage either: the
            // temp path may have changed since the save, and a continue forgets every copy.
            if (!copy.empty() && !liesInTempDir(copy)) copy.clear();
            if (gNumFiles == INT32_MAX - kFileTableStep) raise(errOverflow);
            const int32_t slot = gNumFiles + 1;
            if (slot > gFileNames.ubound()) growFileTable(slot);
            std::swap(gFileNames[slot], name);
            gFileDirNums[slot] = static_cast<int32_t>(dirNum);
            gFileSizes[slot] = size;
            gFileDates[slot] = date;
            gFileInfo(fiMatchNum, slot) = static_cast<int32_t>(matchNum);
            gFileInfo(fiTicked, slot) = static_cast<int32_t>(ticked);
            gFileInfo(fiStatus, slot) = static_cast<int32_t>(status);
            std::swap(gFileLocalCopies[slot], copy);
            gNumFiles = slot;
            if (slot >= gFileNames.ubound()) growFileTable(slot);
        }

        if (mixed || (records > 0 && readable == 0)) {
            gNumFiles = 0;
            gDamagedFiles.mark(fd);
            basMsgBox("Error loading old files list. List ignored", vbOKOnly);
        } else {
            problems.report();
            if (problems.count() > 0) gDamagedFiles.mark(fd);
            gListsLoadedWhole = problems.count() == 0 && dirs.problems.count() == 0 &&
                                !dirs.readFailed && dirs.exists;
        }
        if (gNumFiles >= 1) basRedimFilesArrays(gNumFiles, true);
        basFileTableChanged();
        result = true;
    });
    return result;
}

}  // namespace

bool basLoadFilesList() {
    return loadFilesList(true);
}

void basLoadDirsList() {
    // The files list left waiting for this load is read once the directory list is loaded.
    struct OwedFilesList {
        ~OwedFilesList() {
            if (!gFilesListOwed.empty() && gFilesListOwed == listPath(".files"))
                loadFilesList(false);
            gFilesListOwed.clear();
        }
    } owed;
    gDamagedDirs = DamagedList{};
    trapErrors("basLoadDirsList", kMain, [&] {
        gNumDirs = 0;
        const std::string path = listPath(".dir");
        DirListContent dirs;
        readDirList(path, true, dirs);
        // A list that could not be read to its end has no generation to compare: its failure
        // is reported below, as its own.
        if (dirs.exists && !dirs.readFailed &&
            !oneGeneration(listGeneration(listPath(".files")), dirs.generation)) {
            // Not the generation of the files list and the profile: the files list's loader
            // says so; the directories stay unread with it.
            gDirList.redim(0, false);
            gDamagedDirs = dirs.file;
            gDamagedDirs.pending = true;
            return;
        }
        gDirList.redim(dirs.count, false);
        for (int32_t k = 1; k <= dirs.count; ++k)
            gDirList.set(k, std::move(dirs.recs[static_cast<size_t>(k)]));
        gNumDirs = dirs.count;
        if (!dirs.exists) return;
        const bool unreadable = dirs.records > 0 && dirs.taken == 0;
        if (!unreadable) dirs.problems.report();
        if (unreadable || dirs.readFailed || dirs.problems.count() > 0) {
            gDamagedDirs = dirs.file;
            gDamagedDirs.pending = true;
        }
        if (dirs.readFailed || unreadable) {
            basMsgBox("Error loading results from file '" + path + "'. Process aborted", vbOKOnly);
        }
    });
}

}  // namespace varnick
