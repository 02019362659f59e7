/*
 * Prepares one entry of the algorithm table for the flash engine. The host expands the path, the
 * FLM's device description is read, and the algorithm image is built for the configured RAM
 * window, written to the target and read back for comparison. A failure in the first two steps
 * prints a line naming the canonical path and its reason, then shows a fixed error box whose
 * caption names the file. The device, the algorithm info and the sector-region count stay in
 * members that the engine reads through accessors.
 */
#include "flash/flash_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/message_box.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kCaptionBase = "Debugger - Cortex-M Error";
constexpr uint32_t kMaxPageSize = 65536;

// For messages only; the loads use the path as built.
std::string CanonicalForm(const std::string& path) {
  // Only the text is rewritten ("a/./b/../c" becomes "a/c"); the filesystem is not consulted.
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

std::string FlmCaption(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The extension is compared after upper-casing: "x.flm" gets no suffix, while "x.bin" gives the
  // caption "...: x.bin.FLM".
  return fmt::format("{}: {}{}", kCaptionBase, path, extension == ".FLM" ? "" : ".FLM");
}

uint32_t FlashLoader::PageSize() const {
  // A page size of 0 becomes 1, and 100000 becomes 65536.
  return std::clamp(device_.pageSize, 1u, kMaxPageSize);
}

void FlashLoader::ShowError(const std::string& text, const std::string& caption) {
  host_.ShowMessage(text, caption, platform::MB_OK | platform::MB_ICONERROR);
}

bool FlashLoader::LoadDeviceDescription(const std::string& path, std::string& error) {
  std::optional<FlashDevice> device = nvprobe::LoadDeviceDescription(path, error);
  if (!device) return false;
  // device_ is replaced only on success; a failed read leaves the previous description in place.
  device_ = *device;
  return true;
}

bool FlashLoader::WriteAndCheck(const AlgorithmImage& image, uint32_t ramStart,
                                std::string& error) {
  const auto count = static_cast<uint32_t>(image.bytes.size());
  std::vector<uint8_t> readBack(count);
  const int status = target_.WriteMemory(ramStart, image.bytes.data(), count);
  // The read-back happens only after a successful write; otherwise the write's status is carried
  // on as the failure.
  const int readStatus =
      status == 0 ? target_.ReadMemory(ramStart, readBack.data(), count) : status;
  if (readStatus != 0) {
    // The port's status becomes the session's pending error before the message is built.
    host_.RecordError(static_cast<uint32_t>(readStatus));
    error = fmt::format("the target access at 0x{:08X} failed", ramStart);
    return false;
  }
  // Any byte that differs over the whole image rejects the load.
  if (readBack != image.bytes) {
    host_.OutputLine("Cannot Write to RAM for Flash Algorithms !");
    error = fmt::format("the algorithm read back from 0x{:08X} differs", ramStart);
    return false;
  }
  return true;
}

bool FlashLoader::LoadAlgorithm(const std::string& path, const DriverOptions& options,
                                std::string& error) {
  // Cleared first, so a failed load never leaves the previous algorithm's info visible.
  info_ = FlashAlgoInfo{};
  const std::optional<FlmFile> file = ReadFlmFile(path, error);
  if (!file) return false;
  // The image builder gets the device's raw page size, not PageSize()'s clamped value.
  const AlgorithmRam ram{options.algoRamStart, options.algoRamSize, device_.pageSize};
  AlgorithmBuild build = BuildAlgorithmImage(*file, ram);
  // Any line the builder produced is printed, whether or not the build succeeded.
  if (!build.line.empty()) host_.OutputLine(build.line);
  if (!build.image) {
    error = build.reason;
    return false;
  }
  if (!WriteAndCheck(*build.image, ram.start, error)) return false;
  // info_ is set only after the image is confirmed in RAM.
  info_ = build.image->info;
  return true;
}

int FlashLoader::PrepareAlgorithm(const DriverOptions& options, int index) {
  // index is not range-checked here; the caller must pass a valid entry of the table.
  const FlashAlgoEntry& entry = options.algorithms[static_cast<std::size_t>(index)];
  const std::string path = host_.ExpandPath(AlgorithmPath(options, entry));
  const std::string canonical = CanonicalForm(path);
  const std::string caption = FlmCaption(canonical);
  std::string error;
  // The boxes' texts are fixed; the line before them says what is wrong with which file.
  if (!LoadDeviceDescription(path, error)) {
    host_.OutputLine(fmt::format("{}: {}", canonical, error));
    ShowError("Cannot Load Flash Device Description !", caption);
    return -1;
  }
  if (!LoadAlgorithm(path, options, error)) {
    host_.OutputLine(fmt::format("{}: {}", canonical, error));
    ShowError("Cannot Load Flash Programming Algorithm !", caption);
    return -1;
  }
  // Checked only after the algorithm is in RAM; this failure prints no output line before its box.
  if (device_.deviceSize == 0) {
    ShowError("Zero Device Size !", caption);
    return -1;
  }
  const SectorListCheck sectors = CheckSectorList(device_);
  if (!sectors.failure.empty()) {
    // This caption uses the entry's file name as written in the table, not the expanded canonical
    // path.
    ShowError(sectors.failure, FlmCaption(entry.fileName));
    return -1;
  }
  // regions_ changes only when every check has passed.
  regions_ = sectors.regions;
  return 0;
}

}  // namespace nvkit::nvprobe
