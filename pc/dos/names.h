// DOS 8.3 names: parsing, wildcard matching, and the per-directory cache that shows host names
// as DOS names (with ~N aliases for host names that are no valid 8.3 name).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::dosnames {

// A character DOS accepts in a file name (wildcards not included).
bool NameChar(unsigned char c);

// One path component as DOS reads it: upper case, base cut to 8 and extension to 3 characters.
// "." and ".." are not names here. Returns nothing for a component DOS refuses (empty base,
// several dots, forbidden characters, wildcards unless allowed).
std::optional<std::string> Normalize(std::string_view component, bool wildcards);

// The 11-character directory form: base padded to 8, extension padded to 3, '*' expanded to
// '?' for the rest of its field.
std::string Fcb(std::string_view name);

// DOS wildcard match of a normalized pattern against a DOS name ("*.*" matches every name,
// "*" only names without extension, "?" any one character or none at the end of a field).
bool Matches(std::string_view pattern, std::string_view name);

// A host name that is already a valid 8.3 name as it stands (only its case may differ).
bool ShortHostName(std::string_view hostName);

// The DOS names of one host directory. Aliases are made once and kept for the whole run; a
// new host name gets a number not given before in the run (existing names keep theirs).
class DirectoryNames {
 public:
  // Brings the table up to date with the names the host directory holds now.
  void Update(const std::vector<std::string>& hostNames);
  // The DOS name of a host name listed by the last Update.
  std::optional<std::string> DosName(const std::string& hostName) const;
  // The host name that answers to a normalized DOS name.
  std::optional<std::string> HostName(const std::string& dosName) const;
  // A file the program created: its host name is its DOS name.
  void Add(const std::string& hostName, const std::string& dosName);

 private:
  std::string MakeAlias(const std::string& hostName);
  std::unordered_map<std::string, std::string> hostToDos_;
  std::unordered_map<std::string, std::string> dosToHost_;
  // Aliases of host names that went away, given back when the name returns.
  std::map<std::string, std::string> remembered_;
  // For each alias stem, the number to try next (numbers below it are taken or were given).
  std::unordered_map<std::string, int> nextNumber_;
};

}  // namespace pc::dosnames
