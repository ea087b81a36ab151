// Memory wrapping, BIOS data area defaults, the timer tick count and the keyboard queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/pc/pc_support.h"

namespace pctest {
namespace {

using pc::AdapterKind;
using pc::Memory;
using pc::PollKind;

TEST(Memory, AddressesWrapAtOneMebibyte) {
  EXPECT_EQ(Memory::Linear(0xFFFF, 0x0010), 0u);
  EXPECT_EQ(Memory::Linear(0xFFFF, 0xFFFF), 0x0FFEFu);
  EXPECT_EQ(Memory::Linear(0xB800, 0x0002), 0xB8002u);

  Memory memory;
  memory.Write16(0xFFFFF, 0xBEEF);  // low byte at the top, high byte at address 0
  EXPECT_EQ(memory.Read8(0xFFFFF), 0xEF);
  EXPECT_EQ(memory.Read8(0), 0xBE);
  EXPECT_EQ(memory.Read16(0xFFFFF), 0xBEEF);
  memory.Write8(0x100000 + 5, 7);  // a linear address past the end lands at its wrapped place
  EXPECT_EQ(memory.Read8(5), 7);
  EXPECT_EQ(memory.Raw().size(), pc::kMemorySize);
}

TEST(Memory, BlocksWrapAroundTheTop) {
  Memory memory;
  const std::vector<uint8_t> in = {1, 2, 3, 4, 5};
  memory.WriteBlock(0xFFFFD, in);
  EXPECT_EQ(memory.Read8(0xFFFFD), 1);
  EXPECT_EQ(memory.Read8(0xFFFFF), 3);
  EXPECT_EQ(memory.Read8(0x00000), 4);
  EXPECT_EQ(memory.Read8(0x00001), 5);
  EXPECT_EQ(memory.Read8(0x00002), 0);

  std::vector<uint8_t> out(5);
  memory.ReadBlock(0xFFFFD, out);
  EXPECT_EQ(out, in);

  // A block as large as memory starting near the top touches every byte exactly once.
  std::vector<uint8_t> all(pc::kMemorySize + 3, 0xAA);
  memory.WriteBlock(0x80000, all);
  std::vector<uint8_t> back(pc::kMemorySize);
  memory.ReadBlock(0, back);
  EXPECT_EQ(back, std::vector<uint8_t>(pc::kMemorySize, 0xAA));

  // A fill across the top goes on at address 0 and stops at its count.
  memory.Fill(0xFFFFE, 4, 0x55);
  for (uint32_t at : {0xFFFFDu, 0x00002u}) EXPECT_EQ(memory.Read8(at), 0xAA) << at;
  for (uint32_t at : {0xFFFFEu, 0xFFFFFu, 0x00000u, 0x00001u}) EXPECT_EQ(memory.Read8(at), 0x55);
}

// A word fill leaves memory as the same number of Write16 calls would: inside memory, ending at
// the top, and from an odd address whose last word is split by the top.
TEST(Memory, WordFillsMatchWordWrites) {
  struct Case {
    uint32_t at;
    size_t words;
  };
  for (const Case& c : {Case{0xB8000, 0x4000}, Case{0xB8001, 3}, Case{0xFFFF0, 8},
                        Case{0xFFFF1, 10}, Case{0xFFFFF, 3}, Case{0x100004, 2}, Case{0x123, 0}}) {
    Memory filled, written;
    for (Memory* m : {&filled, &written}) m->Fill(0, pc::kMemorySize, 0xAA);
    filled.FillWords(c.at, c.words, 0x0720);
    for (size_t i = 0; i < c.words; ++i) {
      written.Write16(static_cast<uint32_t>(c.at + 2 * i), 0x0720);
    }
    EXPECT_TRUE(std::equal(filled.Raw().begin(), filled.Raw().end(), written.Raw().begin()))
        << std::hex << c.at << " " << c.words;
  }
}

// Fills that cover whole pages are only noted until the pages are used: every way of reading
// and writing memory must see what a plain array written step by step holds. Fills of pages
// already noted, partly covered ones, odd starts, words straddling a page, the wrap at 1 MiB.
TEST(Memory, NotedFillsReadAndWriteAsWrittenOnes) {
  Memory memory;
  std::vector<uint8_t> model(pc::kMemorySize, 0);
  auto fill = [&](uint32_t at, size_t count, uint8_t value) {
    memory.Fill(at, count, value);
    for (size_t i = 0; i < count; ++i) model[(at + i) % pc::kMemorySize] = value;
  };
  auto words = [&](uint32_t at, size_t count, uint16_t value) {
    memory.FillWords(at, count, value);
    for (size_t i = 0; i < 2 * count; ++i) {
      model[(at + i) % pc::kMemorySize] = i % 2 ? pc::High(value) : pc::Low(value);
    }
  };
  auto same = [&](const char* after) {
    for (uint32_t at = 0; at < pc::kMemorySize; at += 997) {
      ASSERT_EQ(memory.Read8(at), model[at]) << after << " at " << std::hex << at;
    }
    std::vector<uint8_t> block(3 * 4096 + 5);
    memory.ReadBlock(0xB7FFE, block);
    ASSERT_TRUE(std::equal(block.begin(), block.end(), model.begin() + 0xB7FFE)) << after;
  };
  words(0xB8000, 0x4000, 0x0720);
  same("a screen's word fill");
  ASSERT_EQ(memory.Read16(0xB9FFE), 0x0720);
  memory.Write8(0xB9001, 0x1F);
  model[0xB9001] = 0x1F;
  same("a write into a noted page");
  words(0xB8801, 0x1000, 0x4141);  // odd start: words straddle the page edges
  same("an odd word fill over noted pages");
  fill(0xA0000, 0x10000, 0);
  fill(0xA0800, 0x2000, 9);  // over half of a noted page, one whole, half of the next
  same("byte fills");
  {
    auto span = memory.Span(0xA1FFC, 8);
    ASSERT_EQ(span.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(span[i], model[0xA1FFC + i]);
      span[i] = static_cast<uint8_t>(i + 1);
      model[0xA1FFC + i] = static_cast<uint8_t>(i + 1);
    }
  }
  same("writes through a span");
  fill(0xFF800, 0x2000, 0x77);  // across the top: filled as written
  words(0xFF001, 0x900, 0x1234);
  same("fills across the top");
  const auto raw = memory.Raw();
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), model.begin())) << "the whole of memory";
}

TEST(Memory, WordAccessStaysInsideItsSegment) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  machine.PokeWord(0x2000, 0xFFFF, 0x1234);
  EXPECT_EQ(machine.Mem().Read8(Memory::Linear(0x2000, 0xFFFF)), 0x34);
  EXPECT_EQ(machine.Mem().Read8(Memory::Linear(0x2000, 0x0000)), 0x12);
  EXPECT_EQ(machine.PeekWord(0x2000, 0xFFFF), 0x1234);
  // At the very top of the address space the segment wrap and the 1 MiB wrap meet.
  machine.PokeWord(0xFFFF, 0x000F, 0xA55A);
  EXPECT_EQ(machine.Mem().Read8(0xFFFFF), 0x5A);
  EXPECT_EQ(machine.Mem().Read8(0x00000), 0xA5);
}

TEST(Memory, BlockMoveCopiesInIncreasingOrder) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  for (uint16_t i = 0; i < 8; ++i) machine.Poke(0x1000, i, static_cast<uint8_t>(i + 1));
  const uint64_t before = machine.Vid().State().generation;
  machine.MoveBlock(0x1000, 0, pc::kTextSegment, 0, 8);
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(machine.Peek(pc::kTextSegment, i), i + 1);
  EXPECT_GT(machine.Vid().State().generation, before);
  // Overlapping forwards: each byte copied is read after the one before it was written.
  machine.MoveBlock(0x1000, 0, 0x1000, 1, 4);
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(machine.Peek(0x1000, i), 1);
}

struct BiosCase {
  const char* name;
  pc::Options options;
  uint8_t equipment, crtPortLow;
};

TEST(Bios, DataAreaDefaults) {
  pc::Options twoFloppies;
  twoFloppies.equipment = 0x41;
  const BiosCase cases[] = {
      {"vga", WithAdapter(AdapterKind::Vga), 0x21, 0xD4},
      {"ega", WithAdapter(AdapterKind::Ega), 0x21, 0xD4},
      {"cga", WithAdapter(AdapterKind::Cga), 0x21, 0xD4},
      {"mono", WithAdapter(AdapterKind::Mono), 0x21, 0xB4},
      {"equipment", twoFloppies, 0x41, 0xD4},
  };
  for (const BiosCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualHost host{kStill};
    pc::Pc machine(host, c.options);
    EXPECT_EQ(machine.Peek(0x0000, 0x0410), c.equipment);
    EXPECT_EQ(machine.Peek(0x0000, 0x0463), c.crtPortLow);
    EXPECT_EQ(machine.PeekWord(0x0000, 0x044E), 0);
    EXPECT_EQ(machine.Peek(0x0040, 0x0084), 24);
    EXPECT_EQ(machine.Peek(0x0000, 0x0504), 0);
    EXPECT_EQ(machine.Peek(0x0000, 0x0449), 3);
  }
}

// The presence test the program makes on the INT 33h vector.
bool DriverPresent(pc::Pc& machine) {
  const uint16_t offset = machine.PeekWord(0, 0x00CC), segment = machine.PeekWord(0, 0x00CE);
  if (offset == 0 && segment == 0) return false;
  return machine.Peek(segment, offset) != 0xCF;
}

TEST(Bios, MouseVectorTellsWhetherADriverIsInstalled) {
  VirtualHost host{kStill};
  pc::Pc withMouse(host, WithAdapter(AdapterKind::Vga, true));
  pc::Pc without(host, WithAdapter(AdapterKind::Vga, false));
  EXPECT_TRUE(DriverPresent(withMouse));
  EXPECT_EQ(without.PeekWord(0, 0x00CC), 0);
  EXPECT_EQ(without.PeekWord(0, 0x00CE), 0);
  EXPECT_FALSE(DriverPresent(without));
  // Without a driver INT 33h answers nothing: a reset does not come back with FFFFh.
  EXPECT_EQ(Mouse(without, 0).ax, 0);
}

TEST(Bios, StartsInClearedTextModeWithVisibleCursor) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  const pc::VideoState& s = machine.Vid().State();
  EXPECT_EQ(s.mode, 3);
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.cursorStart, 6);
  EXPECT_EQ(s.cursorStop, 7);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      ASSERT_EQ(machine.Vid().Cell(row, column), 0x0720) << row << "," << column;
    }
  }
}

uint32_t TickDword(pc::Pc& machine) {
  return machine.Mem().Read16(0x46C) | uint32_t{machine.Mem().Read16(0x46E)} << 16;
}

TEST(Timer, TickCountFollowsHostTimeAcrossTheLowByteWrap) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  const struct {
    double tick;
    uint8_t low, high;
  } steps[] = {{0, 0, 0}, {254, 254, 0}, {255, 255, 0}, {256, 0, 1}, {257, 1, 1}, {600, 88, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.tick);
    host.now = VirtualHost::AtTick(step.tick);
    EXPECT_EQ(machine.Peek(0x0040, 0x006C), step.low);
    EXPECT_EQ(machine.Peek(0x0000, 0x046D), step.high);
    EXPECT_EQ(machine.Ticks(), static_cast<uint32_t>(step.tick));
  }
}

TEST(Timer, CountWrapsAtMidnight) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  const uint32_t day = 0x1800B0;
  host.now = VirtualHost::AtTick(day - 1);
  EXPECT_EQ(machine.PeekWord(0x0040, 0x006E) << 16 | machine.PeekWord(0x0040, 0x006C), day - 1);
  host.now = VirtualHost::AtTick(day + 3);
  EXPECT_EQ(machine.PeekWord(0x0040, 0x006C), 3);
  EXPECT_EQ(machine.PeekWord(0x0040, 0x006E), 0);
}

TEST(Timer, OnlyTickCountReadsPollTheTimer) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  host.now = VirtualHost::AtTick(40);
  machine.Peek(0x0040, 0x006B);
  machine.Peek(0x0040, 0x0070);
  machine.Mem().Read8(0x46C);  // the machine's own access is no program read
  EXPECT_EQ(host.PollCount(PollKind::Timer), 0);
  EXPECT_NE(TickDword(machine), 40u);  // and did not bring the count up to date

  machine.Peek(0x0040, 0x006C);
  EXPECT_EQ(host.PollCount(PollKind::Timer), 1);
  machine.PeekWord(0x0040, 0x006B);  // straddles the count: still one poll
  EXPECT_EQ(host.PollCount(PollKind::Timer), 2);
  machine.Peek(0x0000, 0x046F);
  EXPECT_EQ(host.PollCount(PollKind::Timer), 3);
  EXPECT_EQ(TickDword(machine), 40u);
}

TEST(Timer, AWaitLoopSeesTimePassedByThePoll) {
  // A host that lets a tick pass on every timer poll, like the headless one.
  VirtualHost host{kStill};
  host.onPoll = [&host](pc::Pc&, PollKind kind) {
    if (kind == PollKind::Timer) host.now += 1 / pc::kTicksPerSecond;
  };
  pc::Pc machine(host, {});
  host.now = VirtualHost::AtTick(250);
  const uint8_t start = machine.Peek(0x0040, 0x006C);
  int reads = 1;
  while (machine.Peek(0x0040, 0x006C) != static_cast<uint8_t>(start + 10)) ASSERT_LT(++reads, 50);
  EXPECT_EQ(reads, 10);
}

TEST(Keyboard, AnEmptyReadPollsTheHostAndTheDeliveredKeyWaitsForTheNextRead) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  EXPECT_FALSE(machine.ReadKey().has_value());
  EXPECT_EQ(host.PollCount(PollKind::Keyboard), 1);

  host.onPoll = [](pc::Pc& m, PollKind) { m.PushKey({'x', 0x2D}); };
  EXPECT_FALSE(machine.PeekKey().has_value());  // the key arrives during this empty peek
  host.onPoll = nullptr;
  const auto peeked = machine.PeekKey();
  ASSERT_TRUE(peeked.has_value());
  EXPECT_EQ(peeked->ch, 'x');
  EXPECT_EQ(host.PollCount(PollKind::Keyboard), 2);
  const auto read = machine.ReadKey();  // the peeked key is still there: no poll
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->scan, 0x2D);
  EXPECT_EQ(host.PollCount(PollKind::Keyboard), 2);
}

TEST(Keyboard, FullQueueDropsTheKeyWithATone) {
  VirtualHost host{kStill};
  pc::Pc machine(host, {});
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(machine.PushKey({static_cast<uint8_t>('a' + i), 0}));
  }
  EXPECT_TRUE(host.tones.empty());
  EXPECT_FALSE(machine.PushKey({'!', 0}));
  EXPECT_FALSE(machine.Keys().Push({'?', 0}));  // the queue itself keeps the bound too
  EXPECT_EQ(host.tones.size(), 2u);
  for (int i = 0; i < 15; ++i) {
    const auto k = machine.ReadKey();
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->ch, 'a' + i);
  }
  EXPECT_FALSE(machine.ReadKey().has_value());
  EXPECT_TRUE(machine.PushKey({'z', 0}));  // room again once read
}

}  // namespace
}  // namespace pctest
