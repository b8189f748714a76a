/*
 * Lists or extracts the entries of a zip archive through libzip, reporting to the caller's
 * USERFUNCTION callbacks. Wiz_SingleEntryUnzip opens the archive, or reuses one of up to four kept
 * open in gKept (most recently used first), and points gCurrent at it for the length of the call.
 * The helpers read gCurrent, so they only work inside that call. Entries are selected by keys from
 * uzCleanEntryName, either all of them or by include names, minus any excluded names. Each
 * selected entry is then listed or extracted flat into one directory through a temporary file. The
 * first failing code is returned.
 */
#include "platform/unzip/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/file_calls.h"
#include "common/open_path.h"

namespace varnick::unzip {

namespace {

constexpr uint8_t kVersion[3] = {1, 0, 0};
constexpr size_t kCopyChunk = 64 * 1024;

// Archives kept open between calls, the most recently used first. A few, not one: a comparison
// that alternates between entries of two large archives would otherwise reopen each every time.
constexpr size_t kKeptArchives = 4;

// Owns one open archive. It is discarded on destruction, since it is only read, and copying is
// deleted so that only one owner calls zip_discard. The stat fields identify the file it was
// opened from.
struct CachedArchive {
    zip_t* za = nullptr;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    // Selection key -> index of the first entry with that key; built on first use.
    bool indexed = false;
    std::unordered_map<std::string, zip_uint64_t> firstByKey;

    CachedArchive() = default;
    CachedArchive(const CachedArchive&) = delete;
    CachedArchive& operator=(const CachedArchive&) = delete;
    ~CachedArchive() {
        if (za) zip_discard(za);
    }
    // Path, device, inode, size and modification time to the nanosecond must all match. A file
    // replaced under the same path gets another inode, and one rewritten in place usually changes
    // its size or time, so either is opened again.
    bool sameFile(const std::string& p, const struct stat& st) const {
        return path == p && dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
               mtime.tv_sec == st.st_mtim.tv_sec && mtime.tv_nsec == st.st_mtim.tv_nsec;
    }
};

// Holds unique_ptrs, so reordering moves only the pointers and gCurrent stays valid. Erasing or
// popping destroys the archive itself.
std::vector<std::unique_ptr<CachedArchive>> gKept;
// The archive of the call in progress.
CachedArchive* gCurrent = nullptr;

void print(const USERFUNCTION* uf, const std::string& text) {
    if (uf && uf->print) uf->print(text.c_str(), text.size());
}

// A null name gives an empty string.
std::string withSlashes(const char* name) {
    std::string s = name ? name : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The key under which names select an entry: the cleaned path, plus "/" for a directory.
std::optional<std::string> selectionKey(const std::string& slashed) {
    // A trailing slash is detected before cleaning, because uzCleanEntryName drops the empty last
    // component. "docs/" becomes the key "docs/", and "docs" stays "docs".
    const bool directory = !slashed.empty() && slashed.back() == '/';
    std::optional<std::string> key = uzCleanEntryName(slashed);
    if (key && directory) *key += '/';
    return key;
}

// A name as the caller passed it: "\[" and "\]" stand for "[" and "]".
std::optional<std::string> patternKey(const char* pattern) {
    std::string s;
    // "x\\[1\\].txt" becomes "x[1].txt". A backslash before anything else is kept and then turned
    // into a separator by withSlashes.
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '\\' && (p[1] == '[' || p[1] == ']')) ++p;
        s += *p;
    }
    return selectionKey(withSlashes(s.c_str()));
}

// Opens the archive through a descriptor of its own, so that a path of any length can be opened
// (the library's own open takes the path whole, which the kernel refuses past PATH_MAX bytes).
CachedArchive* openArchive(const std::string& path, const USERFUNCTION* uf) {
    // Not blocking: a name that has become a pipe must not hold the call on its open.
    const int fd = basOpenAnyLength(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // Whichever of open or fstat failed set errno, so the message gives that call's reason.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        print(uf, path + ": cannot open: " + std::strerror(errno) + "\n");
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // The check is made on the open descriptor, so it applies to the file actually opened.
    // Directories, pipes and devices are refused.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        print(uf, path + ": not a regular file\n");
        return nullptr;
    }
    // On a match, the found entry is rotated to the front and the entries before it move down one
    // place: [A,B,C,D] with a hit on C becomes [C,A,B,D]. The new descriptor is closed because the
    // kept archive has its own.
    for (size_t i = 0; i < gKept.size(); ++i) {
        if (!gKept[i]->sameFile(path, st)) continue;
        ::close(fd);
        std::rotate(gKept.begin(), gKept.begin() + static_cast<std::ptrdiff_t>(i),
                    gKept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return gKept.front().get();
    }
    // Another version of this file, or a new archive.
    std::erase_if(gKept, [&](const auto& a) { return a->path == path; });
    // The stream, and with it the descriptor, belongs to the source from here on; the source
    // belongs to the archive once that is open.
    FILE* stream = ::fdopen(fd, "rb");
    // The descriptor is still this function's, so it is closed here. errno is saved first because
    // close may change it.
    if (!stream) {
        const int err = errno;
        ::close(fd);
        print(uf, path + ": cannot open: " + std::strerror(err) + "\n");
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // Only one of the two is released, so the stream is never closed twice. A created source was
    // not taken by the failed open, so it is freed together with its stream.
    if (!za) {
        if (source) {
            zip_source_free(source);
        } else {
            std::fclose(stream);
        }
        print(uf, path + ": not a readable zip archive (" + zip_error_strerror(&error) + ")\n");
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    auto a = std::make_unique<CachedArchive>();
    a->za = za;
    a->path = path;
    a->dev = st.st_dev;
    a->ino = st.st_ino;
    a->size = st.st_size;
    a->mtime = st.st_mtim;
    // The least recently used archive, at the back, is dropped before the insert, so at most four
    // are kept.
    if (gKept.size() >= kKeptArchives) gKept.pop_back();
    gKept.insert(gKept.begin(), std::move(a));
    return gKept.front().get();
}

// Built once for each kept archive and reused by later calls. try_emplace keeps the first index
// when several names clean to one key: "a/b" and "a\\b" both give "a/b". Entries whose names have
// no key cannot be selected by name.
const std::unordered_map<std::string, zip_uint64_t>& entryIndex() {
    if (!gCurrent->indexed) {
        const zip_int64_t n = zip_get_num_entries(gCurrent->za, 0);
        // A failed count is negative, and reserve is then given 0.
        gCurrent->firstByKey.reserve(static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(gCurrent->za, static_cast<zip_uint64_t>(i), 0);
            if (!name) continue;
            if (std::optional<std::string> key = selectionKey(withSlashes(name)))
                gCurrent->firstByKey.try_emplace(std::move(*key), static_cast<zip_uint64_t>(i));
        }
        gCurrent->indexed = true;
    }
    return gCurrent->firstByKey;
}

// Returns static strings that outlive the callback. Any other method is "Unknown".
const char* methodName(int32_t method) {
    switch (method) {
        case ZIP_CM_STORE:
            return "Stored";
        case ZIP_CM_DEFLATE:
            return "Deflate";
        case ZIP_CM_DEFLATE64:
            return "Deflate64";
        case ZIP_CM_BZIP2:
            return "BZip2";
        case ZIP_CM_LZMA:
            return "LZMA";
        case ZIP_CM_XZ:
            return "XZ";
        default:
            return "Unknown";
    }
}

// Adds the entry to the totals in uf even when there is no message callback, then reports it
// through SendApplicationMessage. A failed stat returns uzDataError and counts nothing.
int listEntry(zip_uint64_t index, USERFUNCTION* uf) {
    zip_stat_t st;
    if (zip_stat_index(gCurrent->za, index, 0, &st) != 0) {
        print(uf, "entry " + std::to_string(index) + ": " + zip_strerror(gCurrent->za) + "\n");
        return uzDataError;
    }
    const std::string name = withSlashes(st.name);
    const int64_t size = static_cast<int64_t>(st.size);
    const int64_t compressed = static_cast<int64_t>(st.comp_size);
    std::tm tm{};
    // An entry without a time is shown as time 0 in local time.
    const std::time_t t = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    localtime_r(&t, &tm);
    // The percentage saved, cut to a whole number: 1000 bytes stored in 250 gives 75. Empty
    // entries and entries that grew give 0.
    const unsigned ratio =
        size > 0 && compressed < size ? static_cast<unsigned>((size - compressed) * 100 / size) : 0;
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (uf) {
        uf->TotalSize += size;
        uf->TotalSizeComp += compressed;
        ++uf->NumMembers;
        if (uf->SendApplicationMessage)
            uf->SendApplicationMessage(
                size, compressed, ratio, static_cast<unsigned>(tm.tm_mon + 1),
                static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_year + 1900),
                static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                !name.empty() && name.back() == '/' ? 'd' : ' ', name.c_str(),
                methodName(st.comp_method), st.crc, encrypted ? 1 : 0);
    }
    return uzOk;
}

// Copies the open entry into a fresh file in dir and renames it to target.
int writeEntry(zip_file_t* zf, const std::string& name, int64_t size, const std::string& dir,
               const std::string& target, const USERFUNCTION* uf) {
    // The temporary file lies in the target's own directory, so the rename stays within one file
    // system. The target then appears whole or not at all.
    std::string temp = dir + "/.uz-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        print(uf, name + ": cannot create a file in " + dir + ": " + std::strerror(errno) + "\n");
        return uzWriteError;
    }
    int rc = uzOk;
    std::vector<char> buffer(kCopyChunk);
    int64_t total = 0;
    for (;;) {
        // Never ask for more than one byte beyond the stored size: that byte already proves the
        // data longer than its header says.
        const size_t want = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - total + 1));
        // With a stored size of 10, the first read asks for min(65536, 11) = 11 bytes. If all 11
        // arrive, the check below stops the copy.
        const zip_int64_t n = zip_fread(zf, buffer.data(), want);
        if (n < 0) {
            print(uf, name + ": bad data (" + zip_file_strerror(zf) + ")\n");
            rc = uzDataError;
            break;
        }
        // A read of 0 bytes marks the end of the entry's data.
        if (n == 0) break;
        if (total + n > size) {
            print(uf, name + ": bad data (longer than its stored size)\n");
            rc = uzDataError;
            break;
        }
        if (const int err = writeAll(fd, buffer.data(), static_cast<size_t>(n)); err != 0) {
            print(uf, name + ": write error (" + std::strerror(err) + ")\n");
            rc = uzWriteError;
            break;
        }
        total += n;
    }
    // The short-data check is made only when the loop ended without an error of its own.
    if (rc == uzOk && total != size) {
        print(uf, name + ": bad data (shorter than its stored size)\n");
        rc = uzDataError;
    }
    // A failing close can report a write that failed late. It is reported only if nothing failed
    // before.
    if (::close(fd) != 0 && rc == uzOk) {
        print(uf, name + ": write error (" + std::strerror(errno) + ")\n");
        rc = uzWriteError;
    }
    // rename replaces an existing target. Whether to replace it was already decided in
    // extractEntry.
    if (rc == uzOk && ::rename(temp.c_str(), target.c_str()) != 0) {
        print(uf, name + ": cannot write " + target + ": " + std::strerror(errno) + "\n");
        rc = uzWriteError;
    }
    // The temporary file is removed after any failure, including a failed rename.
    if (rc != uzOk) ::unlink(temp.c_str());
    return rc;
}

// Returns null and sets rc on failure; rc is left unchanged on success.
zip_file_t* openEntry(zip_uint64_t index, const std::string& name, bool encrypted,
                      const USERFUNCTION* uf, int& rc) {
    if (!encrypted) {
        zip_file_t* zf = zip_fopen_index(gCurrent->za, index, 0);
        if (!zf) {
            print(uf, name + ": " + zip_strerror(gCurrent->za) + "\n");
            rc = uzDataError;
        }
        return zf;
    }
    char password[256] = {};
    // Without a password callback, answer is 1 and no password counts as given, so the entry ends
    // as uzBadPassword.
    const int answer = uf && uf->password
                           ? uf->password(password, static_cast<int>(sizeof password),
                                          "Enter password for: ", name.c_str())
                           : 1;
    // The last byte is forced to a terminator in case the callback filled the whole buffer.
    password[sizeof password - 1] = '\0';
    // The callback must return 0 and give a non-empty password.
    const bool given = answer == 0 && password[0] != '\0';
    zip_file_t* zf = given ? zip_fopen_index_encrypted(gCurrent->za, index, 0, password) : nullptr;
    ::explicit_bzero(password, sizeof password);
    if (zf) return zf;
    // A missing or wrong password is reported as incorrect. Any other failure is a data error.
    const int err = given ? zip_error_code_zip(zip_get_error(gCurrent->za)) : ZIP_ER_NOPASSWD;
    if (err == ZIP_ER_NOPASSWD || err == ZIP_ER_WRONGPASSWD) {
        print(uf, "skipping: " + name + "  incorrect password\n");
        rc = uzBadPassword;
    } else {
        print(uf, name + ": " + zip_strerror(gCurrent->za) + "\n");
        rc = uzDataError;
    }
    return nullptr;
}

// Extraction is flat: only the last component of the cleaned name is used, so "docs/sub/a.txt"
// goes to dir + "/a.txt". Entries with the same file name in different folders therefore share one
// target.
int extractEntry(zip_uint64_t index, const DCL& dcl, USERFUNCTION* uf) {
    zip_stat_t st;
    if (zip_stat_index(gCurrent->za, index, 0, &st) != 0) {
        print(uf, "entry " + std::to_string(index) + ": " + zip_strerror(gCurrent->za) + "\n");
        return uzDataError;
    }
    const std::string name = withSlashes(st.name);
    // Directory entries succeed without creating anything.
    if (!name.empty() && name.back() == '/') return uzOk;  // folders are not recreated
    const std::optional<std::string> clean = uzCleanEntryName(name);
    // Absolute names, names with a ".." component and names left empty are refused.
    if (!clean) {
        print(uf, "skipping: " + name + "  unsafe path\n");
        return uzSkipped;
    }
    const int64_t size = static_cast<int64_t>(st.size);
    // A nonzero answer from ServCallBk skips the entry.
    if (uf && uf->ServCallBk && uf->ServCallBk(name.c_str(), size) != 0) {
        print(uf, "skipping: " + name + "  refused by the application\n");
        return uzSkipped;
    }
    const std::string dir = dcl.lpszExtractDir;
    const std::string target = dir + "/" + clean->substr(clean->rfind('/') + 1);
    struct stat existing {};
    // lstat counts a symbolic link at the target as an existing file. A nonzero noflag overwrites
    // without asking. Otherwise only a replace callback that answers nonzero allows the overwrite,
    // and without that callback the entry is skipped.
    if (::lstat(target.c_str(), &existing) == 0 && dcl.noflag == 0) {
        if (!(uf && uf->replace && uf->replace(target.c_str()) != 0)) {
            print(uf, "skipping: " + name + "  " + target + " exists\n");
            return uzSkipped;
        }
    }
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    int rc = uzOk;
    zip_file_t* zf = openEntry(index, name, encrypted, uf, rc);
    // rc holds the code openEntry set.
    if (!zf) return rc;
    rc = writeEntry(zf, name, size, dir, target, uf);
    // The entry is closed whether or not the write succeeded.
    zip_fclose(zf);
    return rc;
}

}  // namespace

// Splits on both separators and drops empty and "." components. It refuses a leading separator,
// any exact ".." component, or a result with nothing left. "./a//b\\c" gives "a/b/c", while
// "a/../b", "/etc" and "" give nullopt. "a..b" is kept.
std::optional<std::string> uzCleanEntryName(std::string_view raw) {
    if (!raw.empty() && (raw[0] == '/' || raw[0] == '\\')) return std::nullopt;
    std::string out;
    out.reserve(raw.size());
    size_t start = 0;
    // Running while start equals the size also handles the last component, which is empty after a
    // trailing separator. start = end + 1 then passes the size and ends the loop.
    while (start <= raw.size()) {
        size_t end = raw.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view part = raw.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Closes every kept archive and clears gCurrent first, so it never points at a destroyed archive.
void uzReleaseCachedArchive() {
    gCurrent = nullptr;
    gKept.clear();
}

int UzpVersion2(UZPVER* version) {
    static_assert(sizeof(UZPVER) == 64);
    // Returns 1 when there is no structure or structlen is smaller than the 64 bytes that the
    // static_assert fixes. snprintf truncates the date and the libzip version to their fields.
    if (!version || version->structlen < sizeof(UZPVER)) return 1;
    version->flag = 0;
    std::memset(version->betalevel, 0, sizeof version->betalevel);
    std::snprintf(version->date, sizeof version->date, "%s", __DATE__);
    std::snprintf(version->zlib_version, sizeof version->zlib_version, "%s", zip_libzip_version());
    std::copy(std::begin(kVersion), std::end(kVersion), version->version);
    return 0;
}

int Wiz_SingleEntryUnzip(int includeCount, const char* const* includeNames, int excludeCount,
                         const char* const* excludeNames, const DCL* dcl,
                         USERFUNCTION* userFunctions) {
    USERFUNCTION* uf = userFunctions;
    if (!dcl || !dcl->lpszZipFN || !*dcl->lpszZipFN) {
        print(uf, "no archive named\n");
        return uzBadArguments;
    }
    // A nonzero nvflag lists instead of extracting, and only extraction needs a directory.
    const bool listing = dcl->nvflag != 0;
    if (!listing && (!dcl->lpszExtractDir || !*dcl->lpszExtractDir)) {
        print(uf, "no extraction directory named\n");
        return uzBadArguments;
    }
    gCurrent = openArchive(dcl->lpszZipFN, uf);
    // openArchive has already printed the reason.
    if (!gCurrent) return uzNotAnArchive;
    zip_t* za = gCurrent->za;
    // Resets gCurrent on every return, so helpers never see this archive after the call. The
    // archive itself stays in the cache.
    struct ClearCurrent {
        ~ClearCurrent() { gCurrent = nullptr; }
    } clearCurrent;

    int rc = uzOk;
    // Keeps the first failure while later entries are still processed: an unmatched include name
    // gives uzNoMatch even if a later write fails.
    const auto note = [&rc](int r) {
        if (rc == uzOk) rc = r;
    };

    std::unordered_set<std::string> excluded;
    // The loop stops at the first null name even if excludeCount is larger. Names without a key
    // are ignored.
    for (int i = 0; i < excludeCount && excludeNames && excludeNames[i]; ++i)
        if (std::optional<std::string> key = patternKey(excludeNames[i])) excluded.insert(*key);

    // The selected entries, in archive order.
    std::vector<zip_uint64_t> selected;
    // With no include names, every entry is taken except those whose key exactly equals an
    // excluded key.
    const bool all = includeCount <= 0 || !includeNames || !includeNames[0];
    if (all) {
        const zip_int64_t n = zip_get_num_entries(za, 0);
        selected.reserve(static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
        for (zip_int64_t i = 0; i < n; ++i) {
            // Names are looked up only when there is something to exclude.
            if (!excluded.empty()) {
                const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
                const std::optional<std::string> key =
                    name ? selectionKey(withSlashes(name)) : std::nullopt;
                if (key && excluded.count(*key)) continue;
            }
            selected.push_back(static_cast<zip_uint64_t>(i));
        }
    } else {
        // Each include name selects only the first entry with its key, through entryIndex.
        const auto& index = entryIndex();
        for (int i = 0; i < includeCount && includeNames[i]; ++i) {
            const std::optional<std::string> key = patternKey(includeNames[i]);
            const auto it = key ? index.find(*key) : index.end();
            if (it == index.end()) {
                print(uf, std::string("caution: not matched: ") + includeNames[i] + "\n");
                note(uzNoMatch);
                continue;
            }
            // The key is present here because the lookup matched.
            if (!excluded.count(*key)) selected.push_back(it->second);
        }
        // Restores archive order and removes duplicates: names selecting 5, 2 and 5 give 2, 5.
        std::sort(selected.begin(), selected.end());
        selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    }

    for (const zip_uint64_t i : selected)
        note(listing ? listEntry(i, uf) : extractEntry(i, *dcl, uf));
    // Computed from the totals in uf, which listEntry adds to and this function never resets: 2000
    // bytes stored in 500 give 75.
    if (listing && uf && uf->TotalSize > 0 && uf->TotalSizeComp < uf->TotalSize)
        uf->CompFactor =
            static_cast<unsigned>((uf->TotalSize - uf->TotalSizeComp) * 100 / uf->TotalSize);
    return rc;
}

}  // namespace varnick::unzip
