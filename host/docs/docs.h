// The manual page and the shell completions, written from the same option, command and key
// tables as the usage text, so that none of them can fall behind the program.
#pragma once

#include <string>
#include <string_view>

namespace host::docs {

// korvan.1 in the man macros; the version and date go into its title line.
std::string ManPage(std::string_view version, std::string_view date);
// A bash completion script for korvan, korvan-window and korvan-terminal.
std::string BashCompletion();
// A zsh completion function (the file _korvan) for the same programs.
std::string ZshCompletion();

}  // namespace host::docs
