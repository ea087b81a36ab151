// Files the host writes for the user (records, screen dumps, pictures) are replaced whole or
// not at all, as the DOS replaces the pilot: the new bytes go to a working copy beside the
// file, made durable, and renamed over it, so a full disk or a kill leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Makes `path` hold `bytes`. A link is followed and the file it leads to replaced; a replaced
// file keeps its permission bits, a new one gets the umask's. Something that is no regular
// file (a device, a pipe) is written straight, as there is nothing to rename over. Returns ""
// on success, else the reason (the system's words for the error).
std::string ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace host
