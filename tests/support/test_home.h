// A fresh program directory for one test: VARNICK_HOME points at a new temporary directory,
// the shared state is reset, and everything is removed again at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varnick::test {

class TestHome {
  public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file (creating its directories) below the home; returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;

  private:
    std::string path_;
};

// Makes a directory the working directory for its lifetime (relative paths resolve there).
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(before_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path before_;
};

// Reads a whole file; "" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// The lines of a log text (CR LF), each from its " - " on: without the date and time.
std::vector<std::string> logLinesWithoutTimes(const std::string& text);

}  // namespace varnick::test
