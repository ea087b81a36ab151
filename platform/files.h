// FileChannel: numbered open files on the emulated DOS, and the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::FileChannel {

using Bytes = std::vector<uint8_t>;

void OpenBinary(const std::string& name, int channel);
void OpenInput(const std::string& name, int channel);
Bytes ReadBytes(int channel, int count);
Bytes ReadBytesAt(int channel, int64_t position, int count);  // positions count from 1
void WriteBytes(int channel, const Bytes& bytes);
void WriteBytesAt(int channel, int64_t position, const Bytes& bytes);
void Seek(int channel, int64_t position);
int64_t Length(int channel);
void Close(int channel);
void CloseAll();
void DeleteFile(const std::string& name);
// Runs a command line through the interpreter named by COMSPEC ("\COMMAND.COM" when unset).
void RunShell(const std::string& command);

}  // namespace platform::FileChannel
