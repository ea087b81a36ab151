// Terminal bytes to BIOS keystrokes and mouse events.
#include "host/terminal/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::terminal {
namespace {

// One decoded event written the way the tables below read: "k 00:48" (character, scan code),
// "press 0 @12,3", "release -1 @0,0", "move @5,6".
std::string Describe(const InputEvent& e) {
  char b[48];
  if (const auto* k = std::get_if<pc::Keystroke>(&e)) {
    std::snprintf(b, sizeof b, "k %02X:%02X", k->ch, k->scan);
    return b;
  }
  if (const auto* r = std::get_if<TerminalReply>(&e)) {
    std::string out = r->kind == TerminalReply::Kind::DeviceAttributes ? "da"
                      : r->kind == TerminalReply::Kind::CellSize       ? "cell"
                                                                       : "kitty";
    for (size_t i = 0; i < r->params.size(); ++i) {
      out += (i == 0 ? " " : ",") + std::to_string(r->params[i]);
    }
    return out;
  }
  if (const auto* v = std::get_if<ViewKey>(&e)) {
    return (v->wheel ? "wheel " : "view ") + std::to_string(v->direction);
  }
  const auto& m = std::get<MouseEvent>(e);
  const char* kind = m.kind == MouseEvent::Kind::Press     ? "press"
                     : m.kind == MouseEvent::Kind::Release ? "release"
                                                           : "move";
  if (m.kind == MouseEvent::Kind::Move) {
    std::snprintf(b, sizeof b, "move @%d,%d", m.column, m.row);
  } else {
    std::snprintf(b, sizeof b, "%s %d @%d,%d", kind, m.button, m.column, m.row);
  }
  return b;
}

std::vector<std::string> DecodeAll(const std::string& bytes, bool flush) {
  InputDecoder d;
  d.Feed(bytes);
  std::vector<std::string> out;
  while (auto e = d.Next(flush)) out.push_back(Describe(*e));
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> events;
};

TEST(InputDecoder, KeysFromTheSequencesTerminalsSend) {
  const std::vector<Case> cases = {
      {"printable", "aZ 1", {"k 61:1E", "k 5A:2C", "k 20:39", "k 31:02"}},
      {"enter, tab, backspace (DEL and BS)",
       "\r\t\x7f\x08",
       {"k 0D:1C", "k 09:0F", "k 08:0E", "k 08:0E"}},
      {"ctrl letters", "\x01\x03\x1a", {"k 01:1E", "k 03:2E", "k 1A:2C"}},
      {"arrows, normal and application mode",
       "\x1b[A\x1b[B\x1bOC\x1bOD",
       {"k 00:48", "k 00:50", "k 00:4D", "k 00:4B"}},
      {"shift+tab", "\x1b[Z", {"k 00:0F"}},
      {"home and end: xterm, application, vt220, rxvt",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~"
       "\x1b[7~\x1b[8~",
       {"k 00:47", "k 00:4F", "k 00:47", "k 00:4F", "k 00:47", "k 00:4F", "k 00:47", "k 00:4F"}},
      {"insert, delete, page up and down",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {"k 00:52", "k 00:53", "k 00:49", "k 00:51"}},
      {"ctrl page up / down, xterm and rxvt",
       "\x1b[5;5~\x1b[6;5~\x1b[5^\x1b[6^",
       {"k 00:84", "k 00:76", "k 00:84", "k 00:76"}},
      {"ctrl home / end, xterm and rxvt",
       "\x1b[1;5H\x1b[1;5F\x1b[7^\x1b[8^",
       {"k 00:77", "k 00:75", "k 00:77", "k 00:75"}},
      {"ctrl arrows, xterm and rxvt",
       "\x1b[1;5D\x1b[1;5C\x1bOd\x1bOc",
       {"k 00:73", "k 00:74", "k 00:73", "k 00:74"}},
      {"shift does not change the grey keys",
       "\x1b[1;2A\x1b[a\x1b[2$\x1b[3;2~",
       {"k 00:48", "k 00:48", "k 00:52", "k 00:53"}},
      {"shift page up and down move the view (xterm, rxvt); with ctrl they stay keys",
       "\x1b[5;2~\x1b[6;2~\x1b[5$\x1b[6$\x1b[5;6~",
       {"view -1", "view 1", "view -1", "view 1", "k 00:84"}},
      {"function keys",
       "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[[A\x1b[24~",
       {"k 00:3B", "k 00:3E", "k 00:3F", "k 00:44", "k 00:3B", "k 00:86"}},
      {"shift and ctrl function keys", "\x1b[1;2P\x1b[15;5~", {"k 00:54", "k 00:62"}},
      {"alt letter and digit",
       "\x1bx\x1b"
       "1",
       {"k 00:2D", "k 00:78"}},
      {"csi u keys", "\x1b[9;2u\x1b[97;5u", {"k 00:0F", "k 01:1E"}},
      {"esc esc", "\x1b\x1b[A", {"k 1B:01", "k 00:48"}},
      {"utf-8 letters the PC has, others dropped",
       "\xc3\xa9\xe2\x82\xac\xc3\x9c",
       {"k 82:00", "k 9A:00"}},
      {"unknown, focus and colour reply sequences are dropped",
       "\x1b[I\x1b[?2004$y\x1b]11;rgb:0/0/0\x07\x1bP1$r0m\x1b\\x",
       {"k 78:2D"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes, false), c.events) << c.what;
  }
}

TEST(InputDecoder, MouseReports) {
  const std::vector<Case> cases = {
      {"sgr left press and release, 1-based to 0-based",
       "\x1b[<0;13;4M\x1b[<0;13;4m",
       {"press 0 @12,3", "release 0 @12,3"}},
      {"sgr right and middle buttons in the driver's numbering",
       "\x1b[<2;1;1M\x1b[<1;2;2M",
       {"press 1 @0,0", "press 2 @1,1"}},
      {"sgr drag and plain motion", "\x1b[<32;5;6M\x1b[<35;7;8M", {"move @4,5", "move @6,7"}},
      {"sgr press with ctrl held", "\x1b[<16;3;3M", {"press 0 @2,2"}},
      {"the wheel moves the view; sideways it is dropped (sgr, x10)",
       "\x1b[<64;3;3M\x1b[<65;3;3M\x1b[<66;3;3M\x1b[<67;3;3M\x1b[M`##\x1b[Ma##",
       {"wheel -1", "wheel 1", "wheel -1", "wheel 1"}},
      {"x10 press and anonymous release",
       "\x1b[M #$\x1b[M##$",
       {"press 0 @2,3", "release -1 @2,3"}},
      {"large coordinates", "\x1b[<0;200;60M", {"press 0 @199,59"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes, false), c.events) << c.what;
  }
}

TEST(InputDecoder, TheTerminalsAnswersAboutItself) {
  const std::vector<Case> cases = {
      {"device attributes with sixel graphics", "\x1b[?62;4;22c", {"da 62,4,22"}},
      {"device attributes without", "\x1b[?1;2c", {"da 1,2"}},
      {"cell size in pixels", "\x1b[6;18;9t", {"cell 18,9"}},
      {"kitty graphics taken", "\x1b_Gi=31;OK\x1b\\", {"kitty"}},
      {"kitty graphics refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", {}},
      {"answers among keys",
       "a\x1b_Gi=31;OK\x1b\\\x1b[?62;4c\x1b[A",
       {"k 61:1E", "kitty", "da 62,4", "k 00:48"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes, false), c.events) << c.what;
  }
}

TEST(InputDecoder, UnfinishedSequencesWaitUnlessFlushed) {
  const std::vector<Case> cases = {
      {"lone esc", "\x1b", {"k 1B:01"}},
      {"esc [ with nothing after it", "\x1b[", {"k 1B:01", "k 5B:1A"}},
      {"half a mouse report",
       "\x1b[<0;1",
       {"k 1B:01", "k 5B:1A", "k 3C:33", "k 30:0B", "k 3B:27", "k 31:02"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes, false), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(DecodeAll(c.bytes, true), c.events) << c.what;
  }
}

TEST(InputDecoder, SequencesSplitAcrossReads) {
  // Every split point of a run of sequences gives the same events as one read.
  const std::string bytes = "\x1b[5;5~\x1b[<2;10;20M\xc3\xa9\x1b_Gi=31;OK\x1b\\\x1bOA";
  const std::vector<std::string> whole = {"k 00:84", "press 1 @9,19", "k 82:00", "kitty",
                                          "k 00:48"};
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    InputDecoder d;
    std::vector<std::string> got;
    d.Feed(bytes.substr(0, cut));
    while (auto e = d.Next()) got.push_back(Describe(*e));
    d.Feed(bytes.substr(cut));
    while (auto e = d.Next()) got.push_back(Describe(*e));
    EXPECT_EQ(got, whole) << "cut at " << cut;
    EXPECT_FALSE(d.Pending());
  }
}

}  // namespace
}  // namespace host::terminal
