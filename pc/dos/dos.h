// INT 21h: DOS over drives (pc/drives: host folders, or drives in memory). Drive letters map to
// drives; host names are shown as 8.3 DOS names through one alias cache per folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pc/regs.h"

namespace pc {

class Memory;

// The drives the program sees. Dos uses exactly what is here; DefaultDosConfig gives the usual
// table (C: the start folder, D: the home folder, the empty floppy as A: and B:, LASTDRIVE=E).
struct DosConfig {
  // Drive letter ('A'..'Z') -> host directory. Filled from the defaults and host options.
  // A: and B: may only be mounted when there is no floppy drive.
  std::map<char, std::string> mounts;
  bool floppy = true;                      // one floppy drive, answering as A: and B:
  std::optional<std::string> disketteDir;  // the diskette in the floppy drive, if any
  std::string startDir;                    // the host folder the program was started in
                                           // (empty: the process's working directory)
  int lastDrive = 5;  // LASTDRIVE=E; raised to the highest mounted letter (letters without a
                      // drive below that one answer as drives without media)
  // COMSPEC: the one program EXEC runs, as our own interpreter (empty: COMSPEC unset).
  std::string comspec = "C:\\COMMAND.COM";
  char floppyLetter = 'A';  // the letter the floppy answers to at start (byte 0000:0504)
  // The drive to start in, at its root, for drives without a host folder (Dos::Mount with a
  // drive); 0: the drive holding startDir.
  char startDrive = 0;
};

DosConfig DefaultDosConfig(const std::string& startDir, const std::string& homeDir);

// Where the disk and file services keep what they hand to DOS, in the program's own segment
// (kProgramSegment); nothing else of that segment is used by them.
namespace dosbuffer {
inline constexpr uint16_t kName = 0x0000;         // first ASCIIZ name, up to 128 bytes
inline constexpr uint16_t kCommandTail = 0x0080;  // EXEC command tail: count, text, CR
inline constexpr uint16_t kFindRecord = 0x0100;   // transfer area for find first / next
inline constexpr uint16_t kExecBlock = 0x0140;    // EXEC parameter block
inline constexpr uint16_t kDirectory = 0x0200;    // function 47h's 64-byte buffer
inline constexpr int kDirectoryLength = 64;
inline constexpr uint16_t kTransfer = 0x8000;  // file data, one chunk at a time
inline constexpr int kTransferLength = 0x8000;
}  // namespace dosbuffer

class DosState;
class ListingProvider;
namespace drives {
class Drive;
class History;
}  // namespace drives

class Dos {
 public:
  Dos(Memory& memory, DosConfig config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Checks the configuration (mounts exist, the start folder lies inside one) and makes the
  // start folder current. Returns an error message, empty when all is well.
  std::string Start();
  // What the last Start returned, for a front end that tells it elsewhere than standard error.
  const std::string& StartProblem() const { return startProblem_; }
  // INT 21h with the function in AH.
  InterruptResult Interrupt(Regs& r);
  // Environment variables the program may read (COMSPEC).
  std::optional<std::string> Environment(const std::string& name) const;
  // Host-side changes while the program runs (a test inserting a diskette).
  void InsertDiskette(const std::string& hostDir);
  void EjectDiskette();
  // An empty hostDir takes the drive away.
  void Mount(char letter, const std::string& hostDir);
  // A drive of any kind (one in memory) as the letter given.
  void Mount(char letter, std::shared_ptr<drives::Drive> drive);
  const DosConfig& Config() const;
  // Extra files for folder listings (see pc/dos/listing.h).
  void AddListingProvider(std::shared_ptr<ListingProvider> provider);
  // Told of each file of a drive the program has finished changing: replaced whole (when the
  // program closed it after writing, or COPY wrote it) or deleted. `folderFd` is the host
  // folder holding it, open for the length of the call. The web page writes such files back
  // into the user's own folder.
  using ChangeListener = std::function<void(int folderFd, const std::string& hostName)>;
  void OnFileChanged(ChangeListener listener);
  // Told of each directory search the program begins (find first) in a folder that exists:
  // the drive's letter and the folder, open as `folderFd` for the length of the call (-1 on a
  // drive without host folders). The web page learns from it which folder the program lists
  // and when it read it.
  using SearchListener = std::function<void(char drive, int folderFd)>;
  void OnSearch(SearchListener listener);
  // Given each file that was there before this run, once, just before the program replaces or
  // deletes it (never the files the run made itself, such as its temporary ones).
  void KeepHistory(std::shared_ptr<drives::History> history);

 private:
  std::unique_ptr<DosState> state_;
  std::string startProblem_;
};

}  // namespace pc
