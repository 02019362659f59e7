/*
 * Creates a new ZIP archive at path and stores each entry deflated at best compression with a
 * fixed timestamp. Entries are opened, written and closed in turn, and after the first failure the
 * later calls are skipped.
 */
#include "usbwriter/zip_writer.h"

#include <zip.h>

namespace nvkit::test {

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    info.tmz_date = {0, 30, 12, 15, 5, 2024};  // 2024-06-15 12:30:00
    // Unix modes go in the upper 16 bits of the external attributes, so a mode of 0120777 becomes
    // 0120777 << 16.
    if (entry.unixMode) info.external_fa = static_cast<uLong>(*entry.unixMode) << 16;
    // Version made by: Unix, so the mode in the external attributes means what it says.
    ok = ok && zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0,
                                       entry.data.size() > 0xFFFFFFF0u ? 1 : 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, entry.data.data(),
                                   static_cast<unsigned>(entry.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // The archive is closed even after a failure, so the handle is released; the result is true only
  // if every step and the close succeeded.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace nvkit::test
