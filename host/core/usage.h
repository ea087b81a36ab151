// What the usage text, the manual page and the shell completions tell of the command line,
// from the tables the parser itself works from.
#pragma once

#include <span>
#include <string_view>

namespace host {

struct OptionHelp {
  std::string_view name;          // "--scale"
  std::string_view value;         // the value's name ("MODE", "FILE", "DIR", "X=DIR"); empty: none
  std::string_view group;         // the heading it is listed under
  std::string_view help;          // may hold a line break with the usage text's indent
  std::string_view choices = {};  // the values it takes, blank-separated, when they are few
};

// The options of korvan's own run (also of korvan-window and korvan-terminal).
std::span<const OptionHelp> Options();

// A command beside the program's own run (`korvan show ...`), with its options and what its
// arguments are.
struct CommandHelp {
  std::string_view name;       // "show"
  std::string_view arguments;  // "FILE.CHR... [--png OUT.png]"
  std::string_view help;       // lines after the first indented as the usage text shows them
  std::span<const OptionHelp> options;
  std::string_view files;  // the arguments' files, "CHR" for pilots, empty for any file
};

std::span<const CommandHelp> Commands();

}  // namespace host
