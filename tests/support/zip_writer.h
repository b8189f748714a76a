// Archives written by tests with libzip.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <string>
#include <vector>

namespace varnick::test {

// One entry of an archive written by writeZip: a folder when its name ends in "/".
struct Entry {
    Entry(std::string n, std::string d, std::string pw = {}, std::time_t t = 0, bool st = false)
        : name(std::move(n)), data(std::move(d)), password(std::move(pw)), mtime(t), store(st) {}
    std::string name;
    std::string data;
    std::string password;  // encrypted with AES-256 when set
    std::time_t mtime;
    bool store;
};

inline std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr) << err;
    for (const Entry& e : entries) {
        zip_int64_t idx;
        if (!e.name.empty() && e.name.back() == '/') {
            idx = zip_dir_add(za, e.name.c_str(), 0);
        } else {
            // libzip copies nothing here: the data must live until zip_close.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            idx = zip_file_add(za, e.name.c_str(), src, 0);
        }
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(za);
        const auto i = static_cast<zip_uint64_t>(idx);
        if (e.store) zip_set_file_compression(za, i, ZIP_CM_STORE, 0);
        if (!e.password.empty()) {
            ASSERT_EQ(zip_file_set_encryption(za, i, ZIP_EM_AES_256, e.password.c_str()), 0);
        }
        if (e.mtime != 0) zip_file_set_mtime(za, i, e.mtime, 0);
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

}  // namespace varnick::test
