// The kit's about box and its version.
#pragma once

#include <string>

namespace kit {

// The kit's about box (Ctrl-A); does nothing while it is already open.
void ShowAboutBox();
// "2.4".
std::string KitVersion();

}  // namespace kit
