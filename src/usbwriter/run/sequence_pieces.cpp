/*
 * Shared steps of the programming sequences, all working through the DeviceSession for its image,
 * parameters and ISP command. A stepped erase wait reports progress, and a matching time estimate
 * is derived from it. A block loop sends image slices with the timing class's waits and,
 * optionally, acknowledgement reads. An image byte-sum checksum is clipped to the image.
 */
#include "usbwriter/run/sequence_pieces.h"

#include <algorithm>

#include "usbwriter/image/image_sums.h"

namespace nvkit::usbwriter::run {

namespace {

constexpr int kEraseSteps = 100;
constexpr int kAcknowledgeReads = 3;
constexpr uint8_t kAcknowledge = 0xFA;
// A block's reply echoes the second generation's EnableProgram (0x25).
constexpr std::array<uint8_t, 4> kBlockReplyEcho = {0x25, 0xAA, 0x55, 0x00};

// Second generation: up to three replies; the block is written once one acknowledges it.
bool BlockAcknowledged(DeviceSession& session) {
  protocol::ShortReport reply{};
  // One reply buffer serves all three tries; a failed read or a wrong echo just uses up a try.
  for (int read = 0; read < kAcknowledgeReads; ++read)
    if (session.Isp().ReadData(reply) &&
        std::equal(kBlockReplyEcho.begin(), kBlockReplyEcho.end(), reply.begin()) &&
        reply[4] == kAcknowledge)
      return true;
  return false;
}

}  // namespace

void EraseWait(DeviceSession& session, uint32_t repeat) {
  for (int k = 1; k <= kEraseSteps; ++k) {
    session.Progress(k);
    for (uint32_t r = 0; r < repeat; ++r) session.Wait(session.Parameters().eraseStepWait);
  }
}

uint32_t EraseTimeMs(const DeviceSession& session, uint32_t repeat) {
  // Counts 100 steps of eraseStepWait times repeat, with repeat 0 counted as 1 here, although
  // EraseWait with 0 waits nothing. For example, 20 ms with repeat 2 gives 4000 ms.
  return static_cast<uint32_t>(kEraseSteps) * session.Parameters().eraseStepWait *
         std::max<uint32_t>(1, repeat);
}

bool ProgramLoop(DeviceSession& session, const ProgramPlan& plan) {
  const RunParameters& parameters = session.Parameters();
  const std::span<const uint8_t> image = session.Image();
  for (uint32_t n = 0; n < plan.blocks; ++n) {
    const std::size_t at = plan.imageOffset + n * plan.blockBytes;
    // A block reaching past the image's end fails before anything is sent.
    if (at + plan.blockBytes > image.size() ||
        !session.Isp().SendData(image.subspan(at, plan.blockBytes)))
      return session.FailLogged("Program Failed!!");
    session.Wait(parameters.blockWaitA);
    // Progress is n*scale/blocks + 1. With 100 blocks at scale 100 it runs from 1 to 100; at scale
    // 95 the last block gives 94+1 = 95.
    session.Progress(static_cast<int>(n * static_cast<uint32_t>(plan.progressScale) / plan.blocks) +
                     1);
    session.Wait(parameters.blockWaitB);
    if (plan.blockWaitBTwice) session.Wait(parameters.blockWaitB);
    if (plan.readsBlockReplies && !BlockAcknowledged(session))
      return session.Fail("Program Failed!!");
  }
  return true;
}

uint16_t ImageChecksum(const DeviceSession& session, std::size_t offset, std::size_t length) {
  const std::span<const uint8_t> image = session.Image();
  // An offset at or past the image's end gives 0; otherwise the length is clipped to the image's
  // end.
  if (offset >= image.size()) return 0;
  return static_cast<uint16_t>(
      image::ImageByteSum(image.subspan(offset, std::min(length, image.size() - offset))));
}

}  // namespace nvkit::usbwriter::run
