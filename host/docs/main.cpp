// korvan-docs: writes what the build installs beside the programs.
//   korvan-docs man VERSION DATE    the manual page
//   korvan-docs bash | zsh          a completion script
#include <iostream>
#include <string_view>

#include "host/docs/docs.h"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "man" && argc == 4) {
    std::cout << host::docs::ManPage(argv[2], argv[3]);
  } else if (what == "bash" && argc == 2) {
    std::cout << host::docs::BashCompletion();
  } else if (what == "zsh" && argc == 2) {
    std::cout << host::docs::ZshCompletion();
  } else {
    std::cerr << "usage: korvan-docs man VERSION DATE | bash | zsh\n";
    return 2;
  }
  return std::cout.good() ? 0 : 1;
}
