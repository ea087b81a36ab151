// FileChannel: numbered channels over DOS file handles, and the command interpreter call.
#include "platform/files.h"

#include <algorithm>
#include <map>

#include "pc/dos/dos.h"
#include "pc/dos/names.h"
#include "pc/pc.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "platform/state.h"

namespace platform::FileChannel {

namespace {

namespace buffer = pc::dosbuffer;

// Error numbers raised by the channels.
constexpr int kIllegalFunction = 5;
constexpr int kBadFileNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kAlreadyOpen = 55;
constexpr int kDeviceError = 57;
constexpr int kDiskFull = 61;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;

// DOS's "fail" answer to a critical error: preset in the output block, it survives only when
// the not-ready error was given up on, which has been reported already.
constexpr uint16_t kGaveUp = 83;
constexpr int kMaxChannel = 255;
constexpr size_t kMaxTail = 126;

using Channel = ChannelState;
std::map<int, Channel>& channels = Services.channels;

int BasicError(int dosError) {
  switch (dosError) {
    case 2:
      return kFileNotFound;
    case 3:
      return kPathNotFound;
    case 4:
      return kTooManyFiles;
    case 5:
    case 32:
    case 33:
      return kPermissionDenied;
    case 6:
      return kBadFileNumber;
    case 12:
      return kBadFileMode;
    case 15:
      return kDeviceUnavailable;
    case 21:
      return kDiskNotReady;
    case 29:
    case 30:
    case 31:
      return kDeviceError;
    case 39:  // handle disk full: a change that found no room (reported at close)
      return kDiskFull;
    default:
      return kPathFileAccess;
  }
}

uint32_t At(uint16_t offset) {
  return pc::Memory::Linear(pc::kProgramSegment, offset);
}

// The program's buffers lie inside its segment, so each is one stretch of memory.
void PutBytes(uint16_t offset, const uint8_t* bytes, size_t count) {
  std::copy_n(bytes, count, Machine().Mem().Span(At(offset), count).begin());
}

void PutText(uint16_t offset, const std::string& text) {
  PutBytes(offset, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Machine().Mem().Write8(At(offset) + static_cast<uint32_t>(text.size()), 0);
}

// One INT 21h call. Returns 0, the DOS error code, or kGaveUp.
int Call(RegisterBlock in, RegisterBlock& out) {
  out = in;
  out.ax = kGaveUp;
  out.flags = 1;
  int number = 0x21;
  SoftwareInterrupt(number, in, out);
  return (out.flags & 1) ? out.ax : 0;
}

// Raises the error for a failed call: true when the handler wants the operation again.
bool Trap(int dosError) {
  if (dosError == kGaveUp) return false;
  return RaiseError(BasicError(dosError));
}

// A name DOS could never take (empty, forbidden characters, several dots, a bare extension).
bool NameAcceptable(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = rest[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = rest.find_first_of("\\/", start);
    std::string_view part = rest.substr(start, end == std::string_view::npos ? end : end - start);
    bool last = end == std::string_view::npos;
    if (last) {
      if (part == "." || part == ".." || !pc::dosnames::Normalize(part, false)) return false;
      return true;
    }
    if (!part.empty() && part != "." && part != ".." && !pc::dosnames::Normalize(part, false)) {
      return false;
    }
    start = end + 1;
  }
}

RegisterBlock WithName(uint16_t ax, const std::string& name) {
  PutText(buffer::kName, name);
  RegisterBlock in;
  in.ax = ax;
  in.ds = pc::kProgramSegment;
  in.dx = buffer::kName;
  return in;
}

// Opens with the given access; the handle on success.
int OpenHandle(const std::string& name, int access, uint16_t& handle) {
  RegisterBlock out;
  int error = Call(WithName(static_cast<uint16_t>(0x3D00 | access), name), out);
  if (error == 0) handle = out.ax;
  return error;
}

Channel* Find(int channel) {
  auto it = channels.find(channel);
  return it == channels.end() ? nullptr : &it->second;
}

// The checks every operation on an open channel makes first.
Channel* Open(int channel) {
  Channel* c = Find(channel);
  if (!c) RaiseError(kBadFileNumber);
  return c;
}

bool Usable(int channel) {
  if (channel < 1 || channel > kMaxChannel) {
    RaiseError(kBadFileNumber);
    return false;
  }
  if (Find(channel)) {
    RaiseError(kAlreadyOpen);
    return false;
  }
  return true;
}

// Seeks; returns the new position from 0, or -1 when the call was abandoned.
int64_t SeekHandle(uint16_t handle, int origin, int64_t offset) {
  for (;;) {
    RegisterBlock in, out;
    in.ax = static_cast<uint16_t>(0x4200 | origin);
    in.bx = handle;
    auto u = static_cast<uint32_t>(offset);
    in.cx = static_cast<uint16_t>(u >> 16);
    in.dx = static_cast<uint16_t>(u & 0xFFFF);
    int error = Call(in, out);
    if (error == 0) return static_cast<int64_t>(out.dx) << 16 | out.ax;
    if (!Trap(error)) return -1;
  }
}

// Moves a channel to a position counted from 1; false when that did not happen.
bool SeekChannel(int channel, int64_t position) {
  Channel* c = Open(channel);
  if (!c) return false;
  if (position < 1 || position - 1 > 0xFFFFFFFFLL) {
    RaiseError(kBadRecordNumber);
    return false;
  }
  return SeekHandle(c->handle, 0, position - 1) >= 0;
}

// Puts on `channel` the handle `open(handle)` gets for `name` (it returns the DOS error, 0 on
// success), opening again for as long as the error handler asks for a retry.
template <typename OpenFn>
void OpenChannel(const std::string& name, int channel, const OpenFn& open) {
  if (!Usable(channel)) return;
  if (!NameAcceptable(name)) {
    RaiseError(kBadFileName);
    return;
  }
  for (;;) {
    uint16_t handle = 0;
    const int error = open(handle);
    if (error == 0) {
      channels[channel] = Channel{handle};
      return;
    }
    if (!Trap(error)) return;
  }
}

// A read (3Fh) or write (40h) of count bytes through the transfer buffer; the DOS error, 0 when
// it went through (out.ax then holds the bytes moved).
int Transfer(uint16_t function, uint16_t handle, int count, RegisterBlock& out) {
  RegisterBlock in;
  in.ax = function;
  in.bx = handle;
  in.cx = static_cast<uint16_t>(count);
  in.ds = pc::kProgramSegment;
  in.dx = buffer::kTransfer;
  return Call(in, out);
}

}  // namespace

void OpenBinary(const std::string& name, int channel) {
  OpenChannel(name, channel, [&name](uint16_t& handle) {
    int error = OpenHandle(name, 2, handle);
    if (error == 2) {
      // A missing file is made, empty.
      RegisterBlock out;
      RegisterBlock in = WithName(0x3C00, name);
      in.cx = 0;
      error = Call(in, out);
      if (error == 0) handle = out.ax;
    } else if (error == 5) {
      // A file we may not write is still read: the writes are what fail then.
      if (OpenHandle(name, 0, handle) == 0) error = 0;
    }
    return error;
  });
}

void OpenInput(const std::string& name, int channel) {
  OpenChannel(name, channel, [&name](uint16_t& handle) { return OpenHandle(name, 0, handle); });
}

Bytes ReadBytes(int channel, int count) {
  Channel* c = Open(channel);
  if (!c) return {};
  if (count < 0) {
    RaiseError(kIllegalFunction);
    return {};
  }
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(count));
  uint16_t handle = c->handle;
  while (static_cast<int>(bytes.size()) < count) {
    int chunk = std::min(count - static_cast<int>(bytes.size()), buffer::kTransferLength);
    RegisterBlock out;
    int error = Transfer(0x3F00, handle, chunk, out);
    if (error != 0) {
      if (Trap(error)) continue;
      return {};
    }
    const auto moved = Machine().Mem().Span(At(buffer::kTransfer), out.ax);
    bytes.insert(bytes.end(), moved.begin(), moved.end());
    if (out.ax < chunk) {
      // Past the end: the rest reads as zeros and the position still moves by count.
      int missing = count - static_cast<int>(bytes.size());
      bytes.resize(static_cast<size_t>(count), 0);
      SeekHandle(handle, 1, missing);
      break;
    }
  }
  return bytes;
}

Bytes ReadBytesAt(int channel, int64_t position, int count) {
  if (!SeekChannel(channel, position)) return {};
  return ReadBytes(channel, count);
}

void WriteBytes(int channel, const Bytes& bytes) {
  Channel* c = Open(channel);
  if (!c) return;
  uint16_t handle = c->handle;
  size_t done = 0;
  // Nothing to write sends nothing: a write of 0 bytes would cut the file at the position.
  while (done < bytes.size()) {
    size_t chunk = std::min(bytes.size() - done, static_cast<size_t>(buffer::kTransferLength));
    PutBytes(buffer::kTransfer, bytes.data() + done, chunk);
    RegisterBlock out;
    int error = Transfer(0x4000, handle, static_cast<int>(chunk), out);
    if (error != 0) {
      if (Trap(error)) continue;
      return;
    }
    done += out.ax;
    if (out.ax < chunk) {
      if (RaiseError(kDiskFull)) continue;
      return;
    }
  }
}

void WriteBytesAt(int channel, int64_t position, const Bytes& bytes) {
  // Bytes meant for one place are never written at another.
  if (!SeekChannel(channel, position)) return;
  WriteBytes(channel, bytes);
}

void Seek(int channel, int64_t position) {
  SeekChannel(channel, position);
}

int64_t Length(int channel) {
  Channel* c = Open(channel);
  if (!c) return 0;
  int64_t here = SeekHandle(c->handle, 1, 0);
  if (here < 0) return 0;
  int64_t end = SeekHandle(c->handle, 2, 0);
  SeekHandle(c->handle, 0, here);
  return std::max<int64_t>(end, 0);
}

void Close(int channel) {
  Channel* c = Find(channel);
  if (!c) return;
  RegisterBlock in, out;
  in.ax = 0x3E00;
  in.bx = c->handle;
  // The channel is free afterwards whatever DOS says about the handle.
  channels.erase(channel);
  int error = Call(in, out);
  if (error != 0 && error != 6) Trap(error);
}

void CloseAll() {
  std::vector<int> open;
  for (const auto& [number, channel] : channels) open.push_back(number);
  for (int number : open) Close(number);
}

void DeleteFile(const std::string& name) {
  if (!NameAcceptable(name)) {
    RaiseError(kBadFileName);
    return;
  }
  for (;;) {
    RegisterBlock out;
    int error = Call(WithName(0x4100, name), out);
    if (error == 0 || !Trap(error)) return;
  }
}

void RunShell(const std::string& command) {
  std::string program =
      Machine().Disk().Environment("COMSPEC").value_or(std::string("\\COMMAND.COM"));
  std::string tail = " /C " + command;
  // DOS passes at most 126 characters; a longer command is not run rather than run cut short.
  if (tail.size() > kMaxTail || program.size() > 127) return;
  auto& memory = Machine().Mem();
  memory.Write8(At(buffer::kCommandTail), static_cast<uint8_t>(tail.size()));
  PutBytes(buffer::kCommandTail + 1, reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  memory.Write8(At(buffer::kCommandTail) + 1 + static_cast<uint32_t>(tail.size()), '\r');
  // Parameter block: environment segment, command tail, two FCBs (unused).
  const uint16_t block[7] = {
      0, buffer::kCommandTail, pc::kProgramSegment, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (int i = 0; i < 7; ++i) memory.Write16(At(buffer::kExecBlock) + 2 * i, block[i]);
  for (;;) {
    RegisterBlock in = WithName(0x4B00, program);
    in.es = pc::kProgramSegment;
    in.bx = buffer::kExecBlock;
    RegisterBlock out;
    int error = Call(in, out);
    if (error == 0 || !Trap(error)) return;
  }
}

}  // namespace platform::FileChannel
