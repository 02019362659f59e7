// A setup host for the pages' tests: an adapter that answers with a chosen identification,
// IDE services that are plain, and every box recorded as the IDE would take it.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "setup/setup_host.h"

namespace nvkit::test {

class FakeSetupHost final : public nvprobe::SetupHost {
 public:
  nvprobe::AdapterReadout adapter{true, 0x0BB11477, 0x0102, 0x0304, 3};
  std::string serial = "NVP-0042";
  std::vector<std::string> packs;
  int identifications = 0;
  platform::ScriptedMessageBox boxes;

  nvprobe::AdapterReadout IdentifyTarget() override {
    ++identifications;
    return adapter;
  }
  nvprobe::AdapterReadout LastIdentity() override { return adapter; }
  std::string SerialNumber() override { return serial; }
  std::vector<std::string> PackAlgorithms() override { return packs; }
  std::string ExpandPath(const std::string& path) override { return "expanded:" + path; }
  std::string KeepPath(const std::string& path) override { return path; }
  bool ShowThroughIde(std::string_view text, std::string_view caption, uint32_t style,
                      int& answer) override {
    answer = boxes.Show(text, caption, style);
    return true;
  }
  // The captions of the boxes shown so far.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& box : boxes.Boxes()) captions.push_back(box.caption);
    return captions;
  }
};

}  // namespace nvkit::test
