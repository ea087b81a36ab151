// DOS 8.3 names and the per-directory alias cache.
#include "pc/dos/names.h"

#include <algorithm>
#include <string_view>

namespace pc::dosnames {

namespace {

constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAll(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// Pads one field of the directory form, a '*' standing for '?' up to the end of the field.
void AppendField(std::string& out, std::string_view field, size_t width) {
  size_t start = out.size();
  for (char c : field) {
    if (out.size() - start == width) break;
    if (c == '*') {
      out.append(width - (out.size() - start), '?');
      break;
    }
    out.push_back(c);
  }
  out.append(width - (out.size() - start), ' ');
}

}  // namespace

bool NameChar(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

std::optional<std::string> Normalize(std::string_view component, bool wildcards) {
  size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  auto clean = [wildcards](std::string_view field, size_t width) -> std::optional<std::string> {
    std::string out;
    for (char ch : field) {
      auto c = static_cast<unsigned char>(ch);
      bool wild = c == '*' || c == '?';
      if (!NameChar(c) && !(wildcards && wild)) return std::nullopt;
      if (out.size() < width) out.push_back(Upper(ch));
    }
    return out;
  };
  auto b = clean(base, 8);
  auto e = clean(ext, 3);
  if (!b || !e) return std::nullopt;
  return e->empty() ? *b : *b + "." + *e;
}

std::string Fcb(std::string_view name) {
  std::string out;
  if (name == "." || name == "..") {
    AppendField(out, name, 8);
    AppendField(out, "", 3);
    return out;
  }
  size_t dot = name.find('.');
  AppendField(out, name.substr(0, dot), 8);
  AppendField(out, dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1), 3);
  return out;
}

bool Matches(std::string_view pattern, std::string_view name) {
  std::string p = Fcb(pattern), n = Fcb(name);
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

bool ShortHostName(std::string_view hostName) {
  size_t dot = hostName.find('.');
  std::string_view base = hostName.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos) {
    std::string_view ext = hostName.substr(dot + 1);
    if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  }
  for (char ch : hostName) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '.') continue;
    if (c >= 0x80 || !NameChar(c)) return false;
  }
  return true;
}

void DirectoryNames::Update(const std::vector<std::string>& hostNames) {
  // The names in order (newcomers get their aliases in name order), each once; looked up
  // through views of the caller's strings, so no name is copied for the bookkeeping.
  std::vector<std::string_view> sorted(hostNames.begin(), hostNames.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  auto present = [&](const std::string& h) {
    return std::binary_search(sorted.begin(), sorted.end(), std::string_view(h));
  };
  for (auto it = hostToDos_.begin(); it != hostToDos_.end();) {
    if (present(it->first)) {
      ++it;
      continue;
    }
    if (it->second != UpperAll(it->first)) remembered_[it->first] = it->second;
    dosToHost_.erase(it->second);
    it = hostToDos_.erase(it);
  }
  hostToDos_.reserve(sorted.size());
  dosToHost_.reserve(sorted.size());
  // Names that are valid as they stand first, so an alias never takes a real file's name.
  std::vector<std::string> rest;
  for (std::string_view view : sorted) {
    std::string h(view);
    if (hostToDos_.count(h)) continue;
    if (ShortHostName(h)) {
      std::string dos = UpperAll(h);
      if (!dosToHost_.count(dos)) {
        Add(h, dos);
        continue;
      }
    }
    rest.push_back(std::move(h));
  }
  for (const auto& h : rest) {
    auto old = remembered_.find(h);
    if (old != remembered_.end() && !dosToHost_.count(old->second)) {
      Add(h, old->second);
    } else {
      Add(h, MakeAlias(h));
    }
  }
}

std::optional<std::string> DirectoryNames::DosName(const std::string& hostName) const {
  auto it = hostToDos_.find(hostName);
  if (it == hostToDos_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> DirectoryNames::HostName(const std::string& dosName) const {
  auto it = dosToHost_.find(dosName);
  if (it == dosToHost_.end()) return std::nullopt;
  return it->second;
}

void DirectoryNames::Add(const std::string& hostName, const std::string& dosName) {
  auto old = dosToHost_.find(dosName);
  if (old != dosToHost_.end()) hostToDos_.erase(old->second);
  auto previous = hostToDos_.find(hostName);
  if (previous != hostToDos_.end()) dosToHost_.erase(previous->second);
  hostToDos_[hostName] = dosName;
  dosToHost_[dosName] = hostName;
}

std::string DirectoryNames::MakeAlias(const std::string& hostName) {
  // Leading dots left out, base and extension split at the last dot, each field in upper case
  // without spaces and dots and with '_' for what DOS refuses (one for each character, however
  // many bytes UTF-8 gives it), made only as far as the alias uses it (a base of at most 7
  // characters, an extension of 3).
  std::string_view name = hostName;
  const size_t first = name.find_first_not_of('.');
  name.remove_prefix(first == std::string_view::npos ? name.size() : first);
  const size_t dot = name.rfind('.');
  auto clean = [](std::string_view field, size_t limit) {
    std::string out;
    for (char ch : field) {
      if (out.size() == limit) break;
      if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) continue;  // within a character
      const char up = Upper(ch);
      auto c = static_cast<unsigned char>(up);
      if (up == ' ' || up == '.') continue;
      out.push_back(c < 0x80 && NameChar(c) ? up : '_');
    }
    return out;
  };
  std::string base = clean(dot == std::string_view::npos ? name : name.substr(0, dot), 8);
  const std::string ext =
      dot == std::string_view::npos ? std::string{} : clean(name.substr(dot + 1), 3);
  if (base.empty()) base = "_";
  // Numbers are tried upwards from where the last alias of the same stem stopped, so many
  // names of one stem cost no more than one pass; a stem is the base cut for the number's
  // length, with the extension.
  for (int n = 1;;) {
    std::string suffix = "~" + std::to_string(n);
    std::string stem = base.substr(0, 8 - suffix.size());
    int& next = nextNumber_[stem + "." + ext + "#" + std::to_string(suffix.size())];
    if (next > n) {
      n = next;
      continue;
    }
    std::string candidate = stem + suffix;
    if (!ext.empty()) candidate += "." + ext;
    next = n + 1;
    if (!dosToHost_.count(candidate)) return candidate;
    ++n;
  }
}

}  // namespace pc::dosnames
