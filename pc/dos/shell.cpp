// The command line the emulated interpreter accepts: one COPY with its output sent to NUL.
#include "pc/dos/shell.h"

#include <cctype>

namespace pc::dosshell {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // A keyword in any case, followed by a blank or the end.
  bool Keyword(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) return false;
    }
    size_t end = pos_ + word.size();
    if (end < text_.size() && text_[end] != ' ' && text_[end] != '\t') return false;
    pos_ = end;
    return true;
  }
  bool Char(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  std::optional<std::string> Name() {
    if (AtEnd()) return std::nullopt;
    if (Char('"')) {
      size_t close = text_.find('"', pos_);
      if (close == std::string_view::npos || close == pos_) return std::nullopt;
      std::string name(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      return name;
    }
    size_t start = pos_;
    while (!AtEnd() && !Special(text_[pos_])) ++pos_;
    if (pos_ == start) return std::nullopt;
    return std::string(text_.substr(start, pos_ - start));
  }

 private:
  static bool Special(char c) {
    return c == ' ' || c == '\t' || c == '"' || c == '>' || c == '<' || c == '|';
  }
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<CopyCommand> ParseCommand(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.remove_suffix(1);
  Reader r(tail);
  r.SkipBlanks();
  if (r.Char('/')) {
    if (!r.Keyword("C")) return std::nullopt;
    r.SkipBlanks();
  }
  if (!r.Keyword("COPY")) return std::nullopt;
  r.SkipBlanks();
  CopyCommand command;
  auto source = r.Name();
  r.SkipBlanks();
  auto destination = r.Name();
  r.SkipBlanks();
  if (!source || !destination || !r.Char('>')) return std::nullopt;
  r.SkipBlanks();
  if (!r.Keyword("NUL")) return std::nullopt;
  r.SkipBlanks();
  if (!r.AtEnd()) return std::nullopt;
  command.source = *source;
  command.destination = *destination;
  return command;
}

}  // namespace pc::dosshell
