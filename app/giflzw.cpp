// The GIF decoder's LZW code loop: the codes read from the image data, and their strings drawn
// by copying stretches of the output or, where a stream leaves the usual pattern, by walking
// the prefix chain.
#include "app/giflzw.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace app::gif {

DecoderWork::DecoderWork() = default;

namespace {

constexpr int kTableEntries = 4096;   // additions stop when the table holds this many codes
constexpr int kLookupLimit = 4096;    // highest index the table arrays hold
constexpr int kLongestString = 4097;  // entries of OutputStack

// The image data with its sub-block length bytes taken out, exactly as the program's bit
// reader meets them: after n data bytes comes a length byte, and a length of 0 is followed by
// data to the end of the file, since the byte count never matches again. The file's pieces are
// asked for only when the codes need them, and the data read is kept from its first byte on,
// so that decoding can start again from there. Bits are taken from the least significant end
// of each byte first; the first bit of a code is its least significant bit.
class CodeReader {
 public:
  // Where the bit reader stands: the next code starts `shift` bits into the byte at `at`. The
  // code loop keeps a bit count of its own while it runs, so that the pixels it stores cannot
  // be taken to change the reader.
  struct Bits {
    const uint8_t* at;
    const uint8_t* end;
    int shift;
  };

  CodeReader(const ByteSource& source, int firstLength, std::vector<uint8_t>& data)
      : source_(source), dataLeft_(firstLength), data_(data) {
    // Kept from one decode to the next: more is rarely needed once a decode has run.
    if (data_.capacity() < 4 * kChunk) data_.reserve(4 * kChunk);
    data_.assign(kPadding, 0);
    Rewind();
  }

  // Zero bytes kept after the data, so that 8 bytes can be loaded from any byte of it.
  static constexpr size_t kPadding = 8;

  // The code of `width` bits that starts `bit` bits into `from`, which holds at least 8 bytes
  // (data or padding) from bit / 8 on.
  static int CodeAt(const uint8_t* from, uint64_t bit, uint64_t mask) {
    uint64_t word;
    std::memcpy(&word, from + (bit >> 3), 8);
    return static_cast<int>((word >> (bit & 7)) & mask);
  }

  // The next code, or -1 when the data ends before it is complete.
  int ReadCode(int width) {
    if (state.end - state.at < 8) Fill();
    if ((state.end - state.at) * 8 - state.shift < width) return -1;
    const int code =
        CodeAt(state.at, static_cast<uint64_t>(state.shift), (uint64_t{1} << width) - 1);
    state.shift += width;
    state.at += state.shift >> 3;
    state.shift &= 7;
    return code;
  }
  // Adds data from the file; false when no whole code of `width` bits is then at hand (the
  // data ends).
  bool Refill(int width) {
    Fill();
    return (state.end - state.at) * 8 - state.shift >= width;
  }
  // Back to the first code of the data.
  void Rewind() { state = {data_.data(), data_.data() + data_.size() - kPadding, 0}; }

  Bits state;

 private:
  // Data is added this many bytes at a time.
  static constexpr size_t kChunk = 16384;

  // Adds up to kChunk bytes from the file's pieces.
  void Fill() {
    const size_t at = static_cast<size_t>(state.at - data_.data());
    data_.resize(data_.size() - kPadding);
    size_t wanted = kChunk;
    while (wanted > 0) {
      if (piecePos_ == piece_.size()) {
        if (ended_) break;
        piece_ = source_();
        piecePos_ = 0;
        if (piece_.empty()) {
          ended_ = true;
          break;
        }
      }
      const size_t raw = piece_.size() - piecePos_;
      if (allData_ || dataLeft_ > 0) {
        size_t n = std::min(raw, wanted);
        if (!allData_) n = std::min<size_t>(n, static_cast<size_t>(dataLeft_));
        data_.insert(data_.end(), piece_.data() + piecePos_, piece_.data() + piecePos_ + n);
        wanted -= n;
        piecePos_ += n;
        if (!allData_) dataLeft_ -= static_cast<int>(n);
      } else {
        // A length byte; the byte after it is data whatever it says.
        const int length = piece_[piecePos_++];
        if (length == 0) allData_ = true;
        dataLeft_ = length;
      }
    }
    data_.resize(data_.size() + kPadding, 0);
    state.at = data_.data() + at;
    state.end = data_.data() + data_.size() - kPadding;
  }

  const ByteSource& source_;
  std::span<const uint8_t> piece_;
  size_t piecePos_ = 0;
  bool ended_ = false;
  int dataLeft_;  // data bytes before the next length byte
  bool allData_ = false;
  std::vector<uint8_t>& data_;
};

// Where the image's pixels land: pixel i of the stream at row i / width, column i % width of
// the image. Rows longer than the screen run on into the next screen line, as the address is
// y * 320 + x; bytes beyond the screen are dropped. Everywhere else the screen shows the
// background colour.
struct Placement {
  Placement(const Header& h, Screen& s)
      : screen(s), left(h.left), top(h.top), background(static_cast<uint8_t>(h.background)) {
    // A width of 0 advances a row after every pixel, like a width of 1.
    width = std::max(h.width, 1);
    const int64_t firstRow = top * kScreenWidth + left;
    // Once a row would start beyond the screen the cursor has left it for good.
    rows = firstRow >= kScreenBytes ? 0 : (kScreenBytes - 1 - left) / kScreenWidth - top + 1;
    limit = rows * width;
    // Rows wider than the screen overlap each other: the background goes first.
    rowsApart = width <= kScreenWidth;
    if (!rowsApart) screen.fill(background);
  }

  // Paints the background around the image's first `drawn` pixels, where its rows lie apart
  // (otherwise it was painted before them).
  void PaintBackground(int64_t drawn) const {
    if (!rowsApart) return;
    int64_t painted = 0;
    // Past the last drawn pixel the rest of the screen is one stretch.
    for (int64_t row = 0; row < rows && row * width < drawn; ++row) {
      const int64_t start = (top + row) * kScreenWidth + left;
      Paint(painted, start);
      painted = std::min(start + std::clamp<int64_t>(drawn - row * width, 0, width),
                         int64_t{kScreenBytes});
    }
    Paint(painted, kScreenBytes);
  }
  void Paint(int64_t from, int64_t to) const {
    if (to > from) std::memset(screen.data() + from, background, static_cast<size_t>(to - from));
  }

  // The screen address of pixel i of the stream.
  int64_t Address(int64_t i) const { return (top + i / width) * kScreenWidth + left + i % width; }

  void Put(const uint8_t* pixels, int64_t first, int64_t count) const {
    while (count > 0) {
      const int64_t row = first / width, column = first % width;
      const int64_t n = std::min(count, width - column);
      const int64_t address = (top + row) * kScreenWidth + left + column;
      if (address < kScreenBytes) {
        std::memcpy(screen.data() + address, pixels,
                    static_cast<size_t>(std::min(n, kScreenBytes - address)));
      }
      pixels += n;
      first += n;
      count -= n;
    }
  }

  Screen& screen;
  int64_t left, top, width, rows, limit;
  uint8_t background;
  bool rowsApart;
};

inline void CopyPiece(uint8_t* to, const uint8_t* from) {
  uint8_t piece[16];
  std::memcpy(piece, from, 16);
  std::memcpy(to, piece, 16);
}

// Copies a string that lies wholly before `to`, sixteen bytes at a time, so the copy may run up
// to 15 bytes past the string's end, into output not yet written. Each piece is loaded before
// it is stored, and the copy writes only from `to` on, so a string that ends right where the
// copy starts is still read whole.
inline void CopyString(uint8_t* to, const uint8_t* from, size_t length) {
  CopyPiece(to, from);
  if (length > 16) [[unlikely]] {
    for (size_t done = 16; done < length; done += 16) CopyPiece(to + done, from + done);
  }
}

// The code loop. Every string the table holds is a stretch of the output decoded since the
// last clear code: a new code's string is its prefix's string, which was drawn right before the
// string just decoded, followed by that string's first pixel. A code is drawn by copying its
// stretch. No prefix and suffix tables are kept for that: whenever a stream leaves the
// pattern (a code beyond the next free one, a clear code followed by a code that is no pixel,
// or more output between clear codes than is kept), the image is decoded again from its first
// code by the code-by-code walk of the prefix chain, which keeps them, as the program does.
// Both give the same pixels on every stream, so the walk draws again what was drawn.
class CodeLoop {
 public:
  CodeLoop(const Header& h, const DecoderTables& tables, CodeReader& reader, Placement& place,
           DecoderWork& work)
      : reader_(reader),
        place_(place),
        work_(work),
        codeLimit_(tables.CodeLimit),
        out_(work.output.data()),
        strings_(work.strings),
        clearCode_(tables.PowerOfTwo[h.minCodeSize]),
        endCode_(clearCode_ + 1),
        firstFree_(clearCode_ + 2),
        initialWidth_(h.minCodeSize + 1),
        pixelMask_(tables.PixelMask[h.bitsPerPixel]),
        // With a minimum code size of 12 nothing is ever added and codes have 13 bits; with
        // pixel codes beyond the first free code, codes added there still stand for
        // themselves. Both are left to the walk.
        copying_(clearCode_ < kTableEntries && pixelMask_ < firstFree_),
        // Rows that follow each other on the screen, and no code standing for two zero pixels
        // (which lie outside the screen).
        directOk_(copying_ && place.width == kScreenWidth && pixelMask_ + 1 >= clearCode_) {
    static_assert(DecoderWork::kOutputBytes >= kRootArea + kKept + kGroupRoom + 32);
    // Codes up to the pixel mask are drawn as themselves; codes between it and the first free
    // code walk entries that are never written: a 0 and then its suffix 0.
    out_[kZeroPair] = out_[kZeroPair + 1] = 0;
    for (int c = pixelMask_ + 1; c < std::min(firstFree_, kLookupLimit + 1); ++c) {
      strings_[c] = String(kZeroPair, 2);
    }
    // The clear and end codes and the codes not yet added (0 from the start) have no string,
    // so that one test of a code's string finds all three.
    if (copying_) strings_[clearCode_] = strings_[endCode_] = 0;
    added_ = firstFree_;
    work.dirty = std::max(work.dirty, static_cast<size_t>(firstFree_));
  }

  void Run() {
    bool fast = copying_;
    Start(fast);
    for (;;) {
      const Stop stop = fast ? CopiedCodes() : WalkedCodes();
      if (stop == Stop::End || Drawn() >= place_.limit) break;
      if (stop == Stop::Refill) {
        // Without a whole code more the data has ended.
        if (!reader_.Refill(codeWidth_)) break;
      } else if (stop == Stop::Clear) {
        if (!AfterClear(fast)) break;
      } else if (stop == Stop::Full && direct_) {
        LeaveScreen();
      } else {
        // The pattern is left, or there is more output since the last clear code than is kept:
        // the walk starts again from the first code.
        WalkFromStart(fast);
      }
    }
    Flush();
    Touched();
    place_.PaintBackground(flushed_);
  }

 private:
  // Full: the output has no room for another group of codes.
  enum class Stop { End, Clear, Leave, Full, Refill };

  // The two zero pixels some codes stand for, and where the decoded output starts.
  static constexpr size_t kZeroPair = 256;
  static constexpr size_t kRootArea = 258;
  static constexpr size_t kKept = size_t{1} << 17;  // output kept between clear codes
  static constexpr int kLengthShift = 18;
  static constexpr uint32_t kAtMask = (1u << kLengthShift) - 1;
  static constexpr uint32_t kOneLonger = 1u << kLengthShift;
  // Output a group of codes may draw past the point where the output is checked.
  static constexpr size_t kGroupRoom = 4 * 4096;
  // What a group and its copies may draw past that point.
  static constexpr int64_t kDirectRoom = kGroupRoom + 32;

  // The highest code drawn as the pixel it stands for. With fewer bits to a code than to a
  // pixel the clear and end codes lie among the pixels, and they keep their meaning.
  size_t LastPixel() const { return static_cast<size_t>(std::min(pixelMask_, clearCode_ - 1)); }

  // Where a string lies in the output and how long it is, in one word.
  static uint32_t String(size_t at, size_t length) {
    return static_cast<uint32_t>(at | length << kLengthShift);
  }

  int64_t Drawn() const { return flushed_ + static_cast<int64_t>(pos_ - start_); }
  size_t StopAt() const {
    return static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(start_) + place_.limit - flushed_,
                          direct_ ? kScreenBytes - kDirectRoom : kRootArea + kKept));
  }
  void Flush() {
    const int64_t count = std::min(static_cast<int64_t>(pos_ - start_), place_.limit - flushed_);
    if (!direct_) place_.Put(out_ + start_, flushed_, count);
    flushed_ += count;
    start_ = pos_;
  }
  // A new stretch of output, where nothing is referred to from before: on the screen itself
  // where the image's rows follow each other there and room is left, else in the work state.
  void Restart(bool mayGoDirect) {
    const int64_t at = place_.Address(flushed_);
    direct_ = mayGoDirect && directOk_ && at + kDirectRoom <= kScreenBytes;
    out_ = direct_ ? place_.screen.data() : work_.output.data();
    pos_ = start_ = segmentStart_ = direct_ ? static_cast<size_t>(at) : kRootArea;
  }
  // Near the screen's end the output since the last clear code moves to the work state, and
  // the strings with it.
  void LeaveScreen() {
    Flush();
    const size_t length = pos_ - segmentStart_;
    std::memcpy(work_.output.data() + kRootArea, out_ + segmentStart_, length);
    const uint32_t from = static_cast<uint32_t>(segmentStart_);
    for (int c = firstFree_; c < nextFree_; ++c) {
      strings_[c] = strings_[c] - from + static_cast<uint32_t>(kRootArea);
    }
    direct_ = false;
    out_ = work_.output.data();
    pos_ = start_ = kRootArea + length;
    segmentStart_ = kRootArea;
  }
  // The state the first code meets: the old code and the first pixel are 0, as if a 0 had
  // just been drawn. The walk starts from the string table the program starts with.
  void Start(bool fast) {
    codeWidth_ = initialWidth_;
    widthLimit_ = codeLimit_[codeWidth_];
    nextFree_ = firstFree_;
    oldCode_ = firstPixel_ = 0;
    flushed_ = 0;
    Restart(false);
    out_[pos_] = 0;
    oldLen_ = 1;
    start_ = ++pos_;
    if (!fast) {
      work_.PrefixTable.fill(0);
      work_.SuffixTable.fill(0);
    }
  }
  void WalkFromStart(bool& fast) {
    Touched();
    fast = false;
    reader_.Rewind();
    Start(fast);
  }
  // Notes the table entries written since the last clear code.
  void Touched() {
    work_.dirty =
        std::max({work_.dirty, static_cast<size_t>(nextFree_), static_cast<size_t>(added_)});
  }

  // The clear code: the table starts again and the next code is drawn as a pixel. False when
  // decoding ends there.
  bool AfterClear(bool& fast) {
    Touched();
    codeWidth_ = initialWidth_;
    widthLimit_ = codeLimit_[codeWidth_];
    nextFree_ = firstFree_;
    if (copying_) {
      std::fill(strings_.begin() + firstFree_, strings_.begin() + added_, 0);
      added_ = firstFree_;
    }
    const int code = reader_.ReadCode(codeWidth_);
    if (code < 0) return false;
    Flush();
    Restart(fast);
    oldCode_ = code;
    firstPixel_ = pixelMask_ & code;
    out_[pos_++] = static_cast<uint8_t>(firstPixel_);
    oldLen_ = 1;
    // A clear code directly followed by the end code still draws one pixel.
    if (code == endCode_ || Drawn() >= place_.limit) return false;
    // No pixel: the walk starts again from the first code.
    if (fast && code > pixelMask_) WalkFromStart(fast);
    return true;
  }

  // Where a run of copied codes stands.
  struct RunState {
    uint64_t bit;     // the next code starts this many bits into the data buffer
    size_t pos;       // where the next string is drawn
    uint32_t drawn;   // where the old code's string was drawn
    size_t nextFree;  // the next table entry
    size_t oldCode;   // after a run ended by a clear or end code, that code
    uint8_t* out;     // the output the positions count in
  };

  // Codes of kWidth bits that each add a table entry, until the entry before `runEnd` has
  // been added. The width is built in and every table is addressed from one base, so that the
  // loop's state stays in registers; the codes are taken several at a time from one load of
  // the data, and the output is checked against `stopAt` after each such group (the output
  // has room for a group's strings past it). Clear and end codes end the run as Stop::Clear.
  template <int kWidth>
  [[gnu::noinline]] static Stop AddingRun(DecoderWork* base, RunState& run, size_t runEnd,
                                          size_t stopAt, size_t lastPixel) {
    constexpr uint64_t kMask = (uint64_t{1} << kWidth) - 1;
    // Codes that one load holds whole: a code starts up to 7 bits into the first byte.
    constexpr int kGroup = (64 - 7) / kWidth;
    // A string of a run this wide is shorter than 2^kWidth pixels.
    static_assert(kGroup * (size_t{1} << kWidth) <= kGroupRoom);
    uint64_t bit = run.bit;
    size_t pos = run.pos, nextFree = run.nextFree, oldCode = run.oldCode;
    size_t drawn = run.drawn;
    uint8_t* const out = run.out;
    Stop stop = Stop::Refill;
    // Draws one code and adds its entry; false when the run ends at it.
    const auto step = [&](size_t code) __attribute__((always_inline)) {
      uint8_t* const to = out + pos;
      // A pixel stands for itself; most codes of a noisy picture are pixels.
      if (code <= lastPixel) {
        *to = static_cast<uint8_t>(code);
        base->strings[nextFree] = static_cast<uint32_t>(drawn + kOneLonger);
        drawn = pos + kOneLonger;
        pos += 1;
        oldCode = code;
        ++nextFree;
        return true;
      }
      const size_t s = base->strings[code];
      if (s != 0) [[likely]] {
        const size_t at = s & kAtMask;
        CopyString(to, out + at, s >> kLengthShift);
        // The old code's string and this one's first pixel.
        base->strings[nextFree] = static_cast<uint32_t>(drawn + kOneLonger);
        drawn = pos + (s - at);
        pos += s >> kLengthShift;
      } else {
        // Below the next free code only the clear and end codes have no string.
        if (code < nextFree) {
          oldCode = code;
          stop = Stop::Clear;
          return false;
        }
        // Not yet in the table: the old code's string followed by its first pixel.
        const size_t at = drawn & kAtMask;
        const size_t length = drawn >> kLengthShift;
        CopyString(to, out + at, length);
        to[length] = out[at];
        base->strings[nextFree] = static_cast<uint32_t>(drawn + kOneLonger);
        drawn = pos + ((length + 1) << kLengthShift);
        pos += length + 1;
        // Any code beyond the next free one is not the string just drawn: the pattern is
        // left.
        if (code != nextFree) {
          ++nextFree;
          oldCode = code;
          stop = Stop::Leave;
          return false;
        }
      }
      oldCode = code;
      ++nextFree;
      return true;
    };
    while (runEnd - nextFree >= kGroup) {
      uint64_t word;
      std::memcpy(&word, base->data.data() + (bit >> 3), 8);
      word >>= bit & 7;
#pragma GCC unroll 32
      for (int k = 0; k < kGroup; ++k) {
        if (!step(word & kMask)) {
          bit += static_cast<uint64_t>(k + 1) * kWidth;
          goto done;
        }
        word >>= kWidth;
      }
      bit += kGroup * kWidth;
      if (pos >= stopAt) {
        stop = Stop::Full;
        goto done;
      }
    }
    // step() adds the table entries that move nextFree on.
    while (nextFree < runEnd) {  // NOLINT(bugprone-infinite-loop)
      const size_t code = CodeReader::CodeAt(base->data.data(), bit, kMask);
      bit += kWidth;
      if (!step(code)) break;
      if (pos >= stopAt) {
        stop = Stop::Full;
        break;
      }
    }
  done:
    run = {bit, pos, static_cast<uint32_t>(drawn), nextFree, oldCode, out};
    return stop;
  }

  // The same once the table is full: no code adds an entry, and every code but the clear and
  // end codes has a string. At most `count` codes.
  [[gnu::noinline]] static Stop FullRun(DecoderWork* base, RunState& run, uint64_t count,
                                        size_t stopAt, size_t lastPixel) {
    constexpr uint64_t kWidth = 12, kMask = 4095;
    uint64_t bit = run.bit;
    size_t pos = run.pos, oldCode = run.oldCode;
    uint32_t drawn = run.drawn;
    uint8_t* const out = run.out;
    Stop stop = Stop::Refill;
    for (uint64_t k = 0; k < count; ++k) {
      const size_t code = CodeReader::CodeAt(base->data.data(), bit, kMask);
      bit += kWidth;
      oldCode = code;
      if (code <= lastPixel) {
        out[pos] = static_cast<uint8_t>(code);
        drawn = static_cast<uint32_t>(pos + kOneLonger);
        pos += 1;
        if (pos >= stopAt) {
          stop = Stop::Full;
          break;
        }
        continue;
      }
      const uint32_t s = base->strings[code];
      if (s == 0) {
        stop = Stop::Clear;
        oldCode = code;
        break;
      }
      const size_t at = s & kAtMask;
      CopyString(out + pos, out + at, s >> kLengthShift);
      drawn = static_cast<uint32_t>(pos + (s - at));
      pos += s >> kLengthShift;
      if (pos >= stopAt) {
        stop = Stop::Full;
        break;
      }
    }
    run = {bit, pos, drawn, run.nextFree, oldCode, out};
    return stop;
  }

  using AddingRunFn = Stop (*)(DecoderWork*, RunState&, size_t, size_t, size_t);
  static constexpr std::array<AddingRunFn, 13> kAddingRuns = {
      nullptr,        nullptr,        &AddingRun<2>, &AddingRun<3>, &AddingRun<4>,
      &AddingRun<5>,  &AddingRun<6>,  &AddingRun<7>, &AddingRun<8>, &AddingRun<9>,
      &AddingRun<10>, &AddingRun<11>, &AddingRun<12>};

  // Codes drawn by copying stretches of the output. The old code's string is always the one
  // drawn last, ending where the next string starts. The codes come in runs that the bytes at
  // hand hold whole and whose additions keep the code width; only between runs are the codes
  // widened and more data fetched.
  Stop CopiedCodes() {
    // The compiler is kept from seeing that the work area is a fixed object, which it would
    // address anew for each table.
    DecoderWork* base = &work_;
    asm("" : "+r"(base));
    CodeReader::Bits& state = reader_.state;
    const uint8_t* const data = base->data.data();
    // The data is followed by padding, so any code that ends by the data's last bit can be
    // read in one piece.
    const uint64_t endBit = static_cast<uint64_t>(state.end - data) * 8;
    RunState run{static_cast<uint64_t>(state.at - data) * 8 + static_cast<uint64_t>(state.shift),
                 pos_,
                 String(pos_ - oldLen_, oldLen_),
                 static_cast<size_t>(nextFree_),
                 static_cast<size_t>(oldCode_),
                 out_};
    const size_t stopAt = StopAt();
    Stop stop = Stop::Refill;
    while (stop == Stop::Refill) {
      if (run.bit + static_cast<uint64_t>(codeWidth_) > endBit) break;
      // Whole codes at hand.
      const uint64_t room = (endBit - run.bit) / static_cast<uint64_t>(codeWidth_);
      if (run.nextFree < kTableEntries) {
        // widthLimit_ is 2 to the power of the code width; its entry is the last one added
        // with codes this wide. (With a minimum code size of 1 the first code after a clear
        // code already adds that entry.)
        // At most one past the table's last entry, so it fits any size_t.
        const auto runEnd = static_cast<size_t>(std::min<uint64_t>(
            std::max<uint64_t>(widthLimit_, run.nextFree + 1), run.nextFree + room));
        stop = kAddingRuns[codeWidth_](base, run, runEnd, stopAt, LastPixel());
        if (run.nextFree >= static_cast<size_t>(widthLimit_) && codeWidth_ < 12) {
          ++codeWidth_;
          widthLimit_ *= 2;
        }
      } else {
        stop = FullRun(base, run, room, stopAt, LastPixel());
      }
    }
    if (stop == Stop::Clear && run.oldCode != static_cast<size_t>(clearCode_)) stop = Stop::End;
    state.at = data + (run.bit >> 3);
    state.shift = static_cast<int>(run.bit & 7);
    nextFree_ = static_cast<int>(run.nextFree);
    added_ = std::max(added_, nextFree_);
    oldCode_ = static_cast<int>(run.oldCode);
    firstPixel_ = out_[run.drawn & kAtMask];
    pos_ = run.pos;
    oldLen_ = run.drawn >> kLengthShift;
    return stop;
  }

  // Codes drawn by walking the prefix chain, one pixel at a time through OutputStack.
  Stop WalkedCodes() {
    for (;;) {
      const int code = reader_.ReadCode(codeWidth_);
      if (code < 0 || code == endCode_) return Stop::End;
      if (code == clearCode_) return Stop::Clear;
      int current = code;
      int count = 0;
      if (code >= nextFree_) {
        current = oldCode_;
        work_.OutputStack[count++] = static_cast<uint8_t>(firstPixel_);
      }
      // A corrupt stream can chain codes into a loop or beyond the table; such a string
      // cannot be drawn, and decoding ends there.
      while (current > pixelMask_) {
        if (current > kLookupLimit || count >= kLongestString - 1) return Stop::End;
        work_.OutputStack[count++] = work_.SuffixTable[current];
        current = work_.PrefixTable[current];
      }
      firstPixel_ = pixelMask_ & current;
      work_.OutputStack[count++] = static_cast<uint8_t>(firstPixel_);
      uint8_t* to = out_ + pos_;
      for (int k = 0; k < count; ++k) to[k] = work_.OutputStack[count - 1 - k];
      pos_ += count;
      if (nextFree_ < kTableEntries) {
        work_.PrefixTable[nextFree_] = static_cast<uint16_t>(oldCode_);
        work_.SuffixTable[nextFree_] = static_cast<uint8_t>(firstPixel_);
        ++nextFree_;
        if (nextFree_ >= widthLimit_ && codeWidth_ < 12) {
          ++codeWidth_;
          widthLimit_ *= 2;
        }
      }
      oldCode_ = code;
      if (pos_ >= StopAt()) {
        if (Drawn() >= place_.limit) return Stop::End;
        Flush();
        Restart(false);
      }
    }
  }

  CodeReader& reader_;
  Placement& place_;
  DecoderWork& work_;
  const std::array<int, 14>& codeLimit_;
  // Where the strings are drawn: the work state's output, or the screen itself (positions are
  // then screen addresses).
  uint8_t* out_;
  std::array<uint32_t, 4097>& strings_;
  const int clearCode_, endCode_, firstFree_, initialWidth_, pixelMask_;
  const bool copying_;
  const bool directOk_;
  bool direct_ = false;
  size_t segmentStart_ = 0;  // where the output since the last clear code starts
  int nextFree_ = 0, codeWidth_ = 0, widthLimit_ = 0, oldCode_ = 0, firstPixel_ = 0;
  int added_ = 0;  // entries from the first free one on hold strings below this
  size_t pos_ = 0, start_ = 0, oldLen_ = 0;
  int64_t flushed_ = 0;
};

}  // namespace

void DecodeImage(const Header& h, const DecoderTables& tables, const ByteSource& source,
                 Screen& screen, DecoderWork& work) {
  // Tables of zeros would send the code loop outside its own.
  if (tables.PowerOfTwo[0] != 1) throw std::logic_error("the decoder's tables are not built");
  // Codes not yet added have no string.
  std::fill_n(work.strings.begin(), std::min<size_t>(work.dirty, 4097), 0);
  work.dirty = 0;
  Placement place(h, screen);
  if (place.limit == 0) {
    place.PaintBackground(0);
    return;
  }
  CodeReader reader(source, h.firstBlockLength, work.data);
  CodeLoop(h, tables, reader, place, work).Run();
}

void DecodeImage(const Header& h, const DecoderTables& tables, std::span<const uint8_t> file,
                 Screen& screen, DecoderWork& work) {
  bool given = false;
  const ByteSource whole = [&]() -> std::span<const uint8_t> {
    if (given || h.dataStart >= file.size()) return {};
    given = true;
    return file.subspan(h.dataStart);
  };
  DecodeImage(h, tables, whole, screen, work);
}

}  // namespace app::gif
