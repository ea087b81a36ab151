// Files the host writes for the user (records, screen dumps, pictures) are replaced whole or
// not at all, as the DOS replaces the pilot: the new bytes go to a working copy beside the
// file, made durable, and renamed over it, so a full disk or a kill leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Makes `path` hold `bytes`. A link is followed and the file it leads to replaced; a replaced
// file keeps its permission bits, a new one gets the umask's. Something that is no regular
// file (a device, a pipe) is written straight, as there is nothing to rename over, and so is a
// file named by a descriptor (/dev/stdout, /proc/self/fd/N). Returns "" on success, else the
// reason (the system's words for the error).
std::string ReplaceFile(const std::string& path, std::string_view bytes);

// The path names a descriptor someone holds (/dev/stdout, /proc/self/fd/N): a file put in its
// place would not be what they see, so it is written straight.
bool NamesDescriptor(std::string_view path);

}  // namespace host
