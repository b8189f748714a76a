// Running the part of a test that needs a user without privileges: a failure that only such a
// user meets (a directory it may not enter, a file it may not delete) is tested as root too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace varnick::test {

// The user and group the child of runUnprivileged takes when this process is root.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Runs body in a child process and returns the text it returns. When this process is root the
// child first drops to kUnprivilegedUser and kUnprivilegedGroup (no supplementary groups);
// otherwise it runs as this user. The child keeps to the tables and the file system (no
// windows) and ends without running the test's clean-up; what it changes in the tables stays
// in the child, so body returns whatever the test checks. A child that could not drop its
// privileges or ended abnormally gives a text beginning with "child failed: ".
std::string runUnprivileged(const std::function<std::string()>& body);

// Makes path (and everything below it) the unprivileged user's when this process is root, and
// lets others pass through every directory from top down to path's parent, so that the child
// of runUnprivileged acts on files made for it. Does nothing for another user, who owns them.
void giveToUnprivileged(const std::string& top, const std::string& path);

}  // namespace varnick::test
