// The directory browser's drive list and lazily loaded directory tree.
//
// The drives are "/", the home directory and the mount points of real file systems, in that
// order. A drive's tree is read a level or two ahead of what the user sees: loading a drive
// lists two levels below its root, expanding a node lists the levels below it that are not
// read yet. Hidden directories are passed over; a symbolic link to a directory is shown and
// opened as a directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace varnick {

namespace toolkit {
class ComboBox;
class Tree;
}  // namespace toolkit

// The drives from the text of a mount table (/proc/self/mounts format) and the home
// directory: "/", home, then the mount points of real file systems in the table's order,
// each once; pseudo and memory file systems and mount points below hidden directories are
// left out.
std::vector<std::string> basParseDriveList(const std::string& mounts, const std::string& home);

// The drives of this system. Tests put a source of their own in place (nullptr restores
// the system's).
std::vector<std::string> basDriveList();
using DriveListSource = std::function<std::vector<std::string>()>;
void setDriveListSource(DriveListSource source);

// The drive that holds a path: the longest drive that is the path or one of its ancestors;
// -1 when none is.
int basDriveOfPath(const std::vector<std::string>& drives, const std::string& path);

// Adds the root node of the drive list's current drive (the tree is not cleared), loads two
// levels below it and opens the tree down to path: the root is expanded when the path lies on
// the drive, every directory on the way is expanded, and the last one is selected. The walk
// stops at the first directory that the tree does not hold.
void basLoadDirList(toolkit::Tree* tree, const toolkit::ComboBox* drive, const std::string& path);

// Adds the sub-directories of a node that has none yet (its tag becomes "E" when it gets
// some) and, below level 2, does the same for its children that have none.
void basLoadTreeNode(toolkit::Tree* tree, const std::string& path, int16_t level,
                     QTreeWidgetItem* node);

}  // namespace varnick
