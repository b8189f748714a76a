#include "ui/setup/modDirTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "common/errors.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tree.h"

namespace varnick {

using toolkit::Tree;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// File systems that hold no user files: kernel interfaces, control file systems and memory
// file systems. Everything on them is reachable from "/" anyway.
const std::set<std::string, std::less<>>& pseudoFileSystems() {
    static const std::set<std::string, std::less<>> types = {
        "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
        "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
        "mqueue",     "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
        "securityfs", "selinuxfs",   "sysfs",    "tmpfs",    "tracefs",
    };
    return types;
}

// A mount point as the mount table writes it: blanks, tabs, newlines and backslashes as
// three-digit octal escapes.
std::string unescapeMountPoint(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool hasHiddenComponent(const std::string& path) {
    size_t start = 0;
    while (start < path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start && path[start] == '.') return true;
        start = end + 1;
    }
    return false;
}

// A drive without a trailing "/" (except "/" itself).
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True when path is the drive itself or lies below it; rest is then the part below it.
bool onDrive(const std::string& drive, const std::string& path, std::string& rest) {
    if (drive == "/") {
        if (path.empty() || path.front() != '/') return false;
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, drive.size(), drive) != 0) return false;
    if (path.size() == drive.size()) {
        rest.clear();
        return true;
    }
    if (path[drive.size()] != '/') return false;
    rest = path.substr(drive.size() + 1);
    return true;
}

std::string childPath(const std::string& parent, const std::string& name) {
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// The visible sub-directories of a directory: no hidden ones. A symbolic link to a directory
// counts as one, so that a directory reached through a link can be chosen (a scan starts at the
// chosen path and follows no link below it). A directory that cannot be listed has none.
std::vector<std::string> subDirectories(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.') continue;  // ".", ".." and hidden directories
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir.get()), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) names.emplace_back(name);
    }
    return names;
}

DriveListSource& driveSource() {
    static DriveListSource source;
    return source;
}

}  // namespace

std::vector<std::string> basParseDriveList(const std::string& mounts, const std::string& home) {
    std::vector<std::string> drives{"/"};
    auto add = [&](std::string path) {
        path = withoutTrailingSlash(std::move(path));
        if (path.empty() || path.front() != '/' || hasHiddenComponent(path)) return;
        if (std::find(drives.begin(), drives.end(), path) == drives.end())
            drives.push_back(std::move(path));
    };
    add(home);
    std::istringstream lines(mounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        if (pseudoFileSystems().contains(type)) continue;
        add(unescapeMountPoint(mountPoint));
    }
    return drives;
}

std::vector<std::string> basDriveList() {
    if (driveSource()) return driveSource()();
    std::ifstream file("/proc/self/mounts");
    std::ostringstream text;
    text << file.rdbuf();
    // The home directory's own bytes; Qt's home path is decoded text.
    const char* home = std::getenv("HOME");
    return basParseDriveList(text.str(), home && *home == '/'
                                             ? std::string(home)
                                             : toolkit::pathBytes(QDir::homePath()));
}

void setDriveListSource(DriveListSource source) {
    driveSource() = std::move(source);
}

int basDriveOfPath(const std::vector<std::string>& drives, const std::string& path) {
    int best = -1;
    std::string rest;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (!onDrive(drives[i], path, rest)) continue;
        if (best < 0 || drives[i].size() > drives[static_cast<size_t>(best)].size())
            best = static_cast<int>(i);
    }
    return best;
}

void basLoadDirList(Tree* tree, const toolkit::ComboBox* drive, const std::string& path) {
    trapErrors("basLoadDirList", kTrap, [&] {
        const std::string driveText = toolkit::pathBytes(drive->currentText());
        const QString key = toolkit::pathText(driveText);
        Tree::Node* root = tree->addNode(nullptr, key, key, QStringLiteral("Drive"));
        basLoadTreeNode(tree, driveText, 1, root);
        if (root->childCount() == 0 || path.empty()) return;

        std::string rest;
        if (!onDrive(driveText, path, rest)) return;
        root->setExpanded(true);  // raises Expand, which reads the levels below

        std::vector<std::string> components;
        std::istringstream parts(rest);
        for (std::string part; std::getline(parts, part, '/');)
            if (!part.empty()) components.push_back(std::move(part));

        Tree::Node* current = root;
        for (size_t i = 0; i < components.size(); ++i) {
            const QString text = toolkit::pathText(components[i]);
            Tree::Node* match = nullptr;
            for (int c = 0; c < current->childCount() && !match; ++c)
                if (current->child(c)->text(0) == text) match = current->child(c);
            if (!match) return;  // the path goes on where the tree does not
            if (i + 1 == components.size()) {
                tree->selectNode(match);  // the given path stays the window's directory
            } else {
                match->setExpanded(true);
                current = match;
            }
        }
    });
}

void basLoadTreeNode(Tree* tree, const std::string& path, int16_t level, QTreeWidgetItem* node) {
    trapErrors("basLoadTreeNode", kTrap, [&] {
        if (node->childCount() == 0) {
            for (const std::string& name : subDirectories(path)) {
                const std::string child = childPath(path, name);
                tree->addNode(node, toolkit::pathText(child), toolkit::pathText(name),
                              QStringLiteral("Close"));
                Tree::setTagOf(node, QStringLiteral("E"));
            }
        }
        if (level >= 2) return;
        // Loading a child adds nodes below that child only: the node's own list stays as it is.
        for (int c = 0; c < node->childCount(); ++c) {
            QTreeWidgetItem* child = node->child(c);
            if (child->childCount() == 0 && Tree::tagOf(child).isEmpty())
                basLoadTreeNode(tree, toolkit::pathBytes(Tree::keyOf(child)),
                                static_cast<int16_t>(level + 1), child);
        }
    });
}

}  // namespace varnick
