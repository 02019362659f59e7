// The option page of the types that keep their code options in a 512-byte page the host erases
// and programs itself (sequences 5 and 6): the last 16 bytes combine what the device reports
// with the image, the rest comes from the tool's template or from the image.
#include <algorithm>

#include "usbwriter/chips/boot_page_template.h"
#include "usbwriter/image/image_sums.h"
#include "usbwriter/run/sequences.h"

namespace nvkit::usbwriter::run {

namespace {

using protocol::Generation;
using Page = std::array<uint8_t, chips::kBootPageBytes>;
using Reported = std::array<uint8_t, 16>;

// Word address of the option page when it comes from the image. ImagePage reads the page from
// twice this byte offset, 0x7E00, and the erase and both checksums also use this address in that
// case.
constexpr uint16_t kImagePageWordAddress = 0x3F00;
constexpr std::size_t kOptionTail = chips::kBootPageFixedBytes;  // page byte of option byte 0
constexpr std::size_t kTemplateImageOptions = 0x1FF8;  // image bytes 8-15 of the option tail
// The checksum the device reports for an erased page; the blank check after the erase must see
// exactly this value.
constexpr uint16_t kErasedPageSum = 0xFE00;
constexpr int kPageEraseWaits = 10;
constexpr int kStepErase = 4;
constexpr int kStepProgram = 5;
constexpr int kStepCheckSum = 6;
constexpr int kStepGetOption = 9;

// Unpacks the words little-endian: byte i is bits 8*(i%4) of words[i/4]. For example, a words[0]
// of 0x44332211 gives bytes 11 22 33 44.
Reported BytesOf(const std::array<uint32_t, 4>& words) {
  Reported bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return bytes;
}

uint8_t ImageByte(const DeviceSession& session, std::size_t at) {
  const std::span<const uint8_t> image = session.Image();
  // Offsets past the image's end read as 0xFF.
  return at < image.size() ? image[at] : 0xFF;
}

// Tail bytes 0-7 come from the device and bytes 8-15 from image offsets 0x1FF8-0x1FFF. Byte 10 is
// then replaced by the device's, and byte 11 takes bit 0 from the device and bits 1-7 from the
// image.
Page TemplatePage(const DeviceSession& session, const Reported& r) {
  Page page = chips::BootPageTemplate();
  uint8_t* tail = page.data() + kOptionTail;
  std::copy_n(r.begin(), 8, tail);
  for (std::size_t i = 8; i < 16; ++i) tail[i] = ImageByte(session, kTemplateImageOptions + i - 8);
  tail[10] = r[10];
  tail[11] = static_cast<uint8_t>((r[11] & 0x01) | (tail[11] & 0xFE));
  const uint8_t image14 = tail[14];
  // Byte 14 takes its low nibble from the image, always has bit 4 set and takes bits 5-6 from the
  // device. Bit 7 is set only when both have it: image 0x83 with device 0xE0 gives
  // 0x03|0x10|0x60|0x80 = 0xF3.
  tail[14] =
      static_cast<uint8_t>((image14 & 0x0F) | 0x10 | (r[14] & 0x60) | (r[14] & image14 & 0x80));
  return page;
}

// The whole page is copied from the image first. Then tail bytes 0-10, 12 and 13 and bits 0-1 of
// byte 11 are replaced by the device's, so bytes 14 and 15 stay the image's.
Page ImagePage(const DeviceSession& session, const Reported& r) {
  Page page{};
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = ImageByte(session, 2u * kImagePageWordAddress + i);
  uint8_t* tail = page.data() + kOptionTail;
  std::copy_n(r.begin(), 11, tail);
  tail[11] = static_cast<uint8_t>((r[11] & 0x03) | (tail[11] & 0xFC));
  tail[12] = r[12];
  tail[13] = r[13];
  return page;
}

// Sends `count` blocks of `bytes` from the page; a block that cannot be sent ends the sending
// (the checksum afterwards decides).
void SendPageBlocks(DeviceSession& session, const Page& page, std::size_t from, int count,
                    std::size_t bytes) {
  // Block n starts at from + n*bytes. Every caller stays inside the 512-byte page: 8*64, 504+8 and
  // 63*8.
  for (int n = 0; n < count; ++n) {
    const std::span<const uint8_t> block(page.data() + from + static_cast<std::size_t>(n) * bytes,
                                         bytes);
    if (!session.Isp().SendData(block)) {
      session.Log("Code Option Program Failed!!");
      return;
    }
    session.Wait(session.Parameters().blockWaitA);
    session.Wait(session.Parameters().blockWaitB);
  }
}

bool ProgramPage(DeviceSession& session, const Page& page, bool pageFromImage) {
  protocol::ISP_Command& isp = session.Isp();
  const auto enable = [&](uint16_t start, uint16_t count) {
    return session.Step(isp.EnableProgram(Generation::kFirst, start, count), kStepProgram) ||
           session.Fail("Code Option Program Failed!!");
  };
  // One enable covers the image page as 8 blocks of 64 bytes, all 512 bytes.
  if (pageFromImage) {
    if (!enable(kImagePageWordAddress, 8)) return false;
    SendPageBlocks(session, page, 0, 8, 64);
    // Returns true even when a block failed; the checksum read afterwards catches it.
    return true;
  }
  // The template page goes in two parts: first the last 8 bytes (504-511, word offset 0xFC), then
  // 63 blocks of 8 bytes covering bytes 0-503.
  if (!enable(static_cast<uint16_t>(chips::kBootPageWordAddress + 0xFC), 1)) return false;
  SendPageBlocks(session, page, 504, 1, 8);
  if (!enable(static_cast<uint16_t>(chips::kBootPageWordAddress), 63)) return false;
  SendPageBlocks(session, page, 0, 63, 8);
  return true;
}

}  // namespace

// Reads the code options, erases and blank-checks the page, builds the page from the reported
// bytes, programs it and compares the device's checksum with the page's.
bool UpdateOptionPage(DeviceSession& session, bool pageFromImage) {
  protocol::ISP_Command& isp = session.Isp();
  std::array<uint32_t, 4> words{};
  if (!session.Step(isp.GetCodeOption(words), kStepGetOption))
    return session.Fail(pageFromImage ? "Get Code Option Fail!!" : "Program Failed!!");
  const Reported reported = BytesOf(words);
  // A clear bit under the variant's security mask means security is on. The page is then left
  // untouched and the call still counts as a success.
  if ((reported[14] & session.Variant().securityMask) == 0) {
    session.Log("Security bit is Enabled. Code Option can not be updated!!");
    return true;
  }
  session.Log("Security bit is disable. Code Option will be updated!!");
  // The erase and both checksum reads all use this one address.
  const uint16_t pageAddress =
      pageFromImage ? kImagePageWordAddress : static_cast<uint16_t>(chips::kBootPageWordAddress);
  if (!session.Step(isp.EnableErase(Generation::kFirst, pageAddress, 1), kStepErase))
    return session.Fail("Protocol Handshake Error!!");
  for (int i = 0; i < kPageEraseWaits; ++i) session.Wait(session.Parameters().eraseStepWait);
  uint16_t sum = 0;
  // A failed step and a wrong sum both fail with the blank-check message.
  if (!session.Step(isp.GetCheckSum(Generation::kFirst, 1, pageAddress, sum), kStepCheckSum) ||
      sum != kErasedPageSum)
    return session.FailLogged("Code Option Blank Check Failed!!");
  session.Log("Code Option Blank Check OK!!");
  const Page page = pageFromImage ? ImagePage(session, reported) : TemplatePage(session, reported);
  if (!ProgramPage(session, page, pageFromImage)) return false;
  if (!session.Step(isp.GetCheckSum(Generation::kFirst, 1, pageAddress, sum), kStepCheckSum))
    return session.Fail("Code Option Blank Check Failed!!");
  // The device's sum must equal the low 16 bits of the byte sum of exactly the page that was sent.
  if (sum != static_cast<uint16_t>(image::ImageByteSum(page)))
    return session.FailLogged("Code Option Data Verify Failed!!");
  session.Log("Code Option Data Verify OK!!");
  return true;
}

}  // namespace nvkit::usbwriter::run
