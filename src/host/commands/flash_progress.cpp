/*
 * Each phase runs from an open (label, 0 %, start time) through position updates to a close that
 * prints one summary line; OnLine keeps every driver line and prints it above the bar. Only a
 * terminal gets the bar, redrawn in place; the summary prints either way.
 */
#include "commands/flash_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace nvkit::host {
namespace {

constexpr int kBarWidth = 30;

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

double FlashProgress::Rate() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  // Takes the phase as covering the whole image: 131072 bytes at 50 % after 2 s gives 65536 / 1024
  // / 2 = 32 KiB/s.
  const double bytes = static_cast<double>(total_) * percent_ / 100.0;
  return seconds > 0 ? bytes / 1024.0 / seconds : 0.0;
}

void FlashProgress::ClearBar() {
  if (terminal_ && open_) fmt::print("\r\033[K");
}

void FlashProgress::Draw() {
  if (!terminal_) return;
  // Integer division: 45 % of a 30-wide bar fills 13 cells.
  const int filled = percent_ * kBarWidth / 100;
  fmt::print("\r\033[K{:<18}[{}{}] {:3d}%  {:7.1f} KiB/s", label_, std::string(filled, '#'),
             std::string(kBarWidth - filled, ' '), percent_, Rate());
  std::fflush(stdout);
}

void FlashProgress::OnProgress(const AgProgress& progress) {
  switch (progress.job) {
    case AG_PROGRESS_START:  // the 8051 driver's start, always 0 to 100
    case AG_PROGRESS_OPEN:
      label_ = progress.label != nullptr ? progress.label : "";
      percent_ = 0;
      started_ = Clock::now();
      open_ = true;
      Draw();
      break;
    case AG_PROGRESS_SET_POSITION:
      // Clamping keeps the filled cells between 0 and 30, so the count of blanks drawn is never
      // negative.
      percent_ = std::clamp(progress.position, 0, 100);
      if (open_) Draw();
      break;
    case AG_PROGRESS_CLOSE:
      // A close without an open phase prints nothing.
      if (!open_) break;
      ClearBar();
      fmt::print("{:<18}{:3d}% in {:.2f} s ({:.1f} KiB/s)\n", label_, percent_,
                 std::chrono::duration<double>(Clock::now() - started_).count(), Rate());
      std::fflush(stdout);
      open_ = false;
      break;
    default:
      break;
  }
}

void FlashProgress::OnLine(std::string_view line) {
  const std::string_view text = WithoutLineEnd(line);
  lines_.emplace_back(text);
  // The bar is cleared first so the line does not land after it; the bar is then drawn again below
  // it.
  ClearBar();
  fmt::print("{}\n", text);
  if (open_) Draw();
  std::fflush(stdout);
}

}  // namespace nvkit::host
