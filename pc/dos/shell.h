// The emulated command interpreter: the one command line it understands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::dosshell {

struct CopyCommand {
  std::string source;
  std::string destination;
};

// Reads a command tail (with or without the leading "/C") of the form
//   COPY source destination >NUL
// where each name is either a run of characters without blanks, quotes or redirection signs, or
// any characters but '"' between double quotes. Anything else is refused.
std::optional<CopyCommand> ParseCommand(std::string_view tail);

}  // namespace pc::dosshell
