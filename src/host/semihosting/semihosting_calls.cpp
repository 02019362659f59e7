/*
 * Carries out a target program's semihosting calls. Call takes the operation number and parameter
 * word: SYS_EXIT and SYS_EXIT_EXTENDED produce an exit status, and every other operation a value
 * for R0. Most parameters point at a block of little-endian words read by Words, and names come
 * through Text. Console traffic goes to Console, host files through the ConfinedDirectory (null
 * when file access is off), and handle numbers through OpenHandles. A failing call leaves its
 * error in errno_, which SYS_ERRNO returns; successful calls do not clear it.
 */
#include "semihosting/semihosting_calls.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "semihosting/semihosting_operations.h"

namespace nvkit::host::semihosting {
namespace {

// The target sees this as -1 in R0.
constexpr uint32_t kFailed = 0xFFFFFFFFu;
// One call moves at most this much; a longer SYS_WRITE or SYS_READ reports the rest as not
// done, which the C library handles as a short transfer.
constexpr uint32_t kMaxTransfer = 64 * 1024;
// A name length read from target memory above this is refused with EFAULT before any buffer is
// made for it.
constexpr uint32_t kMaxName = 4096;
constexpr uint32_t kStringChunk = 64;

}  // namespace

SemihostingCalls::SemihostingCalls(MemoryPort& memory, Console& console,
                                   const ConfinedDirectory* files, std::string commandLine)
    : memory_(memory), console_(console), files_(files), commandLine_(std::move(commandLine)) {}

std::optional<std::vector<uint32_t>> SemihostingCalls::Words(uint32_t address, std::size_t count) {
  // All count words come in one memory read. The top byte is widened before shifting by 24 so a
  // high byte cannot overflow int.
  std::vector<uint8_t> bytes(count * 4);
  if (!memory_.Read(address, bytes)) return std::nullopt;
  std::vector<uint32_t> words(count);
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
               static_cast<uint32_t>(bytes[i * 4 + 3]) << 24;
  }
  return words;
}

std::optional<std::string> SemihostingCalls::Text(uint32_t address, uint32_t length) {
  if (length > kMaxName) return std::nullopt;
  std::string text(length, '\0');
  if (!memory_.Read(address, std::span(reinterpret_cast<uint8_t*>(text.data()), length))) {
    return std::nullopt;
  }
  return text;
}

uint32_t SemihostingCalls::Fail(uint32_t error) {
  errno_ = error;
  return kFailed;
}

OpenHandle* SemihostingCalls::Handle(uint32_t number) {
  OpenHandle* handle = handles_.Find(number);
  // Setting EBADF here leaves an error for SYS_ERRNO even where the caller returns the whole
  // length rather than calling Fail.
  if (handle == nullptr) errno_ = EBADF;
  return handle;
}

CallResult SemihostingCalls::Call(uint32_t operation, uint32_t parameter) {
  // The exits go around Result because they carry an exit status as well as an R0 value.
  if (operation == kSysExit) return Exit(parameter, false);
  if (operation == kSysExitExtended) return Exit(parameter, true);
  return {Result(operation, parameter), std::nullopt};
}

uint32_t SemihostingCalls::Result(uint32_t operation, uint32_t parameter) {
  switch (operation) {
    case kSysOpen:
      return Open(parameter);
    case kSysClose:
      return Close(parameter);
    case kSysWriteC:
      return WriteChar(parameter);
    case kSysWrite0:
      return WriteString(parameter);
    case kSysWrite:
      return Write(parameter);
    case kSysRead:
      return Read(parameter);
    case kSysReadC:
      return ReadChar();
    case kSysIsTty:
      return IsTty(parameter);
    case kSysSeek:
      return Seek(parameter);
    case kSysFlen:
      return Length(parameter);
    case kSysRemove:
      return Remove(parameter);
    case kSysRename:
      return Rename(parameter);
    case kSysClock: {
      const auto elapsed = std::chrono::steady_clock::now() - started_;
      // Centiseconds since started_: 1234 ms elapsed returns 123.
      return static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10);
    }
    case kSysTime:
      // Seconds since the epoch, truncated to 32 bits.
      return static_cast<uint32_t>(std::time(nullptr));
    case kSysErrno:
      return errno_;
    case kSysGetCmdline:
      return CommandLine(parameter);
    case kSysHeapInfo:
      return HeapInfo(parameter);
    default:
      // An unknown operation number returns -1 with kTargetEnosys in errno_.
      return Fail(kTargetEnosys);
  }
}

bool SemihostingCalls::FilesAllowed(const std::string& name) {
  if (files_ != nullptr) return true;
  // The notice is given once per object, while every refused call still sets EACCES.
  if (!toldFilesOff_) {
    console_.Notice(
        fmt::format("the program asked for the host file '{}'; host file access is off "
                    "(--semihosting-root DIR allows files below DIR)",
                    name));
    toldFilesOff_ = true;
  }
  errno_ = EACCES;
  return false;
}

// Block: name address, mode, name length.
uint32_t SemihostingCalls::Open(uint32_t parameter) {
  const auto block = Words(parameter, 3);
  if (!block) return Fail(EFAULT);
  const auto name = Text((*block)[0], (*block)[2]);
  if (!name) return Fail(EFAULT);
  const uint32_t mode = (*block)[1];
  // The console and feature file never touch the host file system, so they work with file access
  // off.
  if (*name == kConsoleName) return handles_.Add({ConsoleKind(mode)});
  if (*name == kFeatureFileName) {
    // The feature file opens only for reading: modes 0 (r) and 1 (rb).
    if (mode > 1) return Fail(EACCES);
    return handles_.Add({OpenHandle::Kind::kFeatures});
  }
  return OpenHostFile(*name, mode);
}

uint32_t SemihostingCalls::OpenHostFile(const std::string& name, uint32_t mode) {
  const auto flags = OpenFlags(mode);
  // The mode is checked before FilesAllowed, so a bad mode gives EINVAL without the file-access
  // notice.
  if (!flags) return Fail(EINVAL);
  if (!FilesAllowed(name)) return kFailed;
  const int fd = files_->Open(name, *flags);
  if (fd < 0) return Fail(static_cast<uint32_t>(errno));
  return handles_.Add({OpenHandle::Kind::kFile, fd});
}

uint32_t SemihostingCalls::Close(uint32_t parameter) {
  const auto block = Words(parameter, 1);
  if (!block) return Fail(EFAULT);
  // 0 when the handle existed, otherwise -1 with EBADF.
  return handles_.Close((*block)[0]) ? 0 : Fail(EBADF);
}

uint32_t SemihostingCalls::WriteChar(uint32_t parameter) {
  uint8_t byte = 0;
  // SYS_WRITEC's parameter is the address of the character, so one byte is read from there.
  if (!memory_.Read(parameter, std::span(&byte, 1))) return Fail(EFAULT);
  console_.Write(ConsoleStream::kOut, std::string_view(reinterpret_cast<char*>(&byte), 1));
  return 0;
}

uint32_t SemihostingCalls::WriteString(uint32_t parameter) {
  std::string text;
  std::array<uint8_t, kStringChunk> chunk{};
  // Text grows by whole 64-byte chunks until a zero appears, so a string with no zero is cut at
  // exactly kMaxTransfer bytes and the call still returns 0.
  for (uint32_t at = parameter; text.size() < kMaxTransfer; at += kStringChunk) {
    // A string near the end of a memory region: read what is left byte by byte.
    if (!memory_.Read(at, chunk)) {
      // Any failing byte read fails the whole call before anything is printed. Bytes after a zero
      // keep the previous chunk's values, but find stops at the zero before them.
      for (uint32_t i = 0; i < kStringChunk; ++i) {
        if (!memory_.Read(at + i, std::span(&chunk[i], 1))) return Fail(EFAULT);
        if (chunk[i] == 0) break;
      }
    }
    const auto end = std::find(chunk.begin(), chunk.end(), uint8_t{0});
    text.append(chunk.begin(), end);
    if (end != chunk.end()) break;
  }
  console_.Write(ConsoleStream::kOut, text);
  return 0;
}

// Block: handle, buffer address, length. R0: the bytes not written.
uint32_t SemihostingCalls::Write(uint32_t parameter) {
  const auto block = Words(parameter, 3);
  if (!block) return Fail(EFAULT);
  OpenHandle* handle = Handle((*block)[0]);
  const uint32_t length = (*block)[2];
  // An unknown handle reports the whole length as not written, with EBADF from Handle.
  if (handle == nullptr) return length;
  // A length of 100000 moves 65536 bytes and returns 34464.
  const uint32_t count = std::min(length, kMaxTransfer);
  std::string bytes(count, '\0');
  if (!memory_.Read((*block)[1], std::span(reinterpret_cast<uint8_t*>(bytes.data()), count))) {
    errno_ = EFAULT;
    return length;
  }
  switch (handle->kind) {
    case OpenHandle::Kind::kConsoleOut:
      console_.Write(ConsoleStream::kOut, bytes);
      return length - count;
    case OpenHandle::Kind::kConsoleErr:
      console_.Write(ConsoleStream::kErr, bytes);
      return length - count;
    case OpenHandle::Kind::kFile: {
      const ssize_t written = ::write(handle->fd, bytes.data(), bytes.size());
      if (written < 0) {
        errno_ = static_cast<uint32_t>(errno);
        return length;
      }
      // A short host write reports the difference: 65536 asked and 40000 written returns 25536.
      return length - static_cast<uint32_t>(written);
    }
    default:
      // Console input and the feature file cannot be written to.
      errno_ = EBADF;
      return length;
  }
}

// Block: handle, buffer address, length. R0: the bytes not read (all of them at the end).
uint32_t SemihostingCalls::Read(uint32_t parameter) {
  const auto block = Words(parameter, 3);
  if (!block) return Fail(EFAULT);
  OpenHandle* handle = Handle((*block)[0]);
  const uint32_t length = (*block)[2];
  if (handle == nullptr) return length;
  const uint32_t count = std::min(length, kMaxTransfer);
  std::string bytes;
  switch (handle->kind) {
    case OpenHandle::Kind::kConsoleIn:
      // The console may return fewer bytes than asked, and R0 carries the shortfall. Nothing at
      // all returns the full length, which the target reads as end of file.
      bytes = console_.Read(count);
      break;
    case OpenHandle::Kind::kFeatures: {
      const std::string_view features(kFeatureFile, sizeof kFeatureFile);
      // The position can lie past the end after a seek, and min keeps substr from throwing.
      // Position 3 with count 10 gives 2 bytes and returns 8.
      bytes = std::string(features.substr(std::min(handle->position, features.size()), count));
      handle->position += bytes.size();
      break;
    }
    case OpenHandle::Kind::kFile: {
      bytes.resize(count);
      const ssize_t got = ::read(handle->fd, bytes.data(), count);
      if (got < 0) {
        errno_ = static_cast<uint32_t>(errno);
        return length;
      }
      bytes.resize(static_cast<std::size_t>(got));
      break;
    }
    default:
      errno_ = EBADF;
      return length;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!memory_.Write((*block)[1], std::span(data, bytes.size()))) {
    errno_ = EFAULT;
    return length;
  }
  return length - static_cast<uint32_t>(bytes.size());
}

uint32_t SemihostingCalls::ReadChar() {
  const std::string byte = console_.Read(1);
  // With no console input the call returns -1 without setting errno_.
  if (byte.empty()) return kFailed;
  return static_cast<uint8_t>(byte[0]);
}

uint32_t SemihostingCalls::IsTty(uint32_t parameter) {
  const auto block = Words(parameter, 1);
  if (!block) return Fail(EFAULT);
  const OpenHandle* handle = Handle((*block)[0]);
  if (handle == nullptr) return kFailed;
  const auto kind = handle->kind;
  // Only console handles count as terminals. Files and the feature file return 0.
  return kind == OpenHandle::Kind::kConsoleIn || kind == OpenHandle::Kind::kConsoleOut ||
                 kind == OpenHandle::Kind::kConsoleErr
             ? 1
             : 0;
}

// Block: handle, absolute position.
uint32_t SemihostingCalls::Seek(uint32_t parameter) {
  const auto block = Words(parameter, 2);
  if (!block) return Fail(EFAULT);
  OpenHandle* handle = Handle((*block)[0]);
  if (handle == nullptr) return kFailed;
  if (handle->kind == OpenHandle::Kind::kFeatures) {
    // Any position is accepted for the feature file, and a read past its end just returns nothing.
    handle->position = (*block)[1];
    return 0;
  }
  // Console handles cannot seek, so they fail with ESPIPE.
  if (handle->kind != OpenHandle::Kind::kFile) return Fail(ESPIPE);
  if (lseek(handle->fd, (*block)[1], SEEK_SET) < 0) return Fail(static_cast<uint32_t>(errno));
  return 0;
}

uint32_t SemihostingCalls::Length(uint32_t parameter) {
  const auto block = Words(parameter, 1);
  if (!block) return Fail(EFAULT);
  const OpenHandle* handle = Handle((*block)[0]);
  if (handle == nullptr) return kFailed;
  // The feature file reports its byte count, and console handles report 0 without an error.
  if (handle->kind == OpenHandle::Kind::kFeatures) return sizeof kFeatureFile;
  if (handle->kind != OpenHandle::Kind::kFile) return 0;
  struct stat status {};
  if (fstat(handle->fd, &status) != 0) return Fail(static_cast<uint32_t>(errno));
  return static_cast<uint32_t>(status.st_size);
}

// Block: name address, name length. R0: 0, or the host's error number.
uint32_t SemihostingCalls::Remove(uint32_t parameter) {
  const auto block = Words(parameter, 2);
  if (!block) return Fail(EFAULT);
  const auto name = Text((*block)[0], (*block)[1]);
  if (!name) return Fail(EFAULT);
  // Unlike most calls, Remove and Rename return the error number itself, here EACCES, rather than
  // -1.
  if (!FilesAllowed(*name)) return errno_;
  // The assignment both stores the host errno in errno_ and returns it.
  if (files_->Remove(*name) != 0) return errno_ = static_cast<uint32_t>(errno);
  return 0;
}

// Block: old name address, old length, new name address, new length.
uint32_t SemihostingCalls::Rename(uint32_t parameter) {
  const auto block = Words(parameter, 4);
  if (!block) return Fail(EFAULT);
  const auto from = Text((*block)[0], (*block)[1]);
  const auto to = Text((*block)[2], (*block)[3]);
  if (!from || !to) return Fail(EFAULT);
  // Only the old name is shown in the file-access notice.
  if (!FilesAllowed(*from)) return errno_;
  if (files_->Rename(*from, *to) != 0) return errno_ = static_cast<uint32_t>(errno);
  return 0;
}

// Block: buffer address, buffer length (set to the text's length, its zero not counted).
uint32_t SemihostingCalls::CommandLine(uint32_t parameter) {
  const auto block = Words(parameter, 2);
  if (!block) return Fail(EFAULT);
  // The buffer must hold the text and its zero: a 10-byte command line needs a length of at least
  // 11.
  if (commandLine_.size() + 1 > (*block)[1]) return Fail(EINVAL);
  const auto* text = reinterpret_cast<const uint8_t*>(commandLine_.c_str());
  const auto length = static_cast<uint32_t>(commandLine_.size());
  const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 24)};
  // The text goes out with its terminating zero, then its length overwrites the block's second
  // word at parameter + 4.
  if (!memory_.Write((*block)[0], std::span(text, length + 1)) ||
      !memory_.Write(parameter + 4, lengthBytes)) {
    return Fail(EFAULT);
  }
  return 0;
}

// The word at the parameter points to four words: heap base and limit, stack base and limit.
// Zeros leave each to the program's own link (the host does not know its layout).
uint32_t SemihostingCalls::HeapInfo(uint32_t parameter) {
  const auto pointer = Words(parameter, 1);
  if (!pointer) return Fail(EFAULT);
  const std::array<uint8_t, 16> zeros{};
  // 16 zero bytes fill the four words at the address the parameter points to.
  if (!memory_.Write((*pointer)[0], zeros)) return Fail(EFAULT);
  return 0;
}

// SYS_EXIT: the parameter is the reason. SYS_EXIT_EXTENDED: it points to reason and code.
CallResult SemihostingCalls::Exit(uint32_t parameter, bool extended) {
  uint32_t reason = parameter;
  uint32_t code = 0;
  if (extended) {
    const auto block = Words(parameter, 2);
    // An unreadable block still ends the program, with status 1 and EFAULT in errno_.
    if (!block) return {Fail(EFAULT), std::optional<int>(1)};
    reason = (*block)[0];
    code = (*block)[1];
  }
  // Only the application-exit reason carries the code. Plain SYS_EXIT with that reason gives
  // status 0, and any other reason gives 1.
  const int status = reason == kAdpStoppedApplicationExit ? static_cast<int>(code) : 1;
  return {0, std::optional<int>(status)};
}

}  // namespace nvkit::host::semihosting
