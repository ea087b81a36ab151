// One run per folder: the folder's own descriptor is locked (flock) for the whole run, so every
// run on the machine sees the lock whatever its environment, nothing is left to clean up after
// a run that was killed, and no file is made anywhere for it. Anyone who can read a folder can
// open and lock it, so another user can keep every run out of a folder they can read.
#pragma once

#include <string>

namespace pc::drives {

// Locks the folder open as folderFd (shown to the user as `shown`) for as long as that
// descriptor stays open. An empty text, or the message saying why not: the process and user the
// system reports for the holder, or that the folder's file system cannot lock it.
std::string LockFolder(int folderFd, const std::string& shown);

// A user as people know them: the login name with the number, as the system's name services
// tell it (so users from a network directory too), or the number alone when no name is known.
std::string UserName(long long user);

// The process that holds the flock of the file or folder open as fd, as /proc/locks tells it.
int LockHolder(int fd);

}  // namespace pc::drives
