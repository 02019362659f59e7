// The settings archive and its extractor: the unpacking rules, and hostile or broken archives
// that must neither write outside the target folder nor crash.
#include "usbwriter/archive/settings_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "usbwriter/archive/entry_path.h"
#include "usbwriter/archive/unzipper.h"
#include "usbwriter/zip_writer.h"

namespace nvkit::test {
namespace {

namespace fs = std::filesystem;
using usbwriter::archive::CUnzipper;
using usbwriter::archive::ExtractLimits;

// Reads the whole file as bytes in binary mode. A file that cannot be opened yields an empty
// string, so checks can compare contents without first testing that the file exists.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Missing parent folders are created first, so a path such as outside/victim.txt can be written
// into a fresh root.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

// Every path below `root` except those below `skip`, with a file's contents or a link's target.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  // Keyed by full path, so comparing two snapshots catches any added, removed or changed file,
  // folder or link.
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Matching the skipped folder stops the descent into it and leaves it out of the map. With an
    // empty skip no path matches, so the whole tree is taken.
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    // Links are tested first and recorded by their target. The iterator does not follow folder
    // links, so a link to outside is recorded but not walked.
    if (it->is_symlink()) {
      seen[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      seen[it->path().string()] = ReadText(it->path());
    } else {
      seen[it->path().string()] = "<folder>";
    }
  }
  return seen;
}

std::string MakeTempFolder(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place in the buffer and creates the folder with owner-only
  // rights. On failure the result is an empty string.
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

class ArchiveTest : public ::testing::Test {
 protected:
  // Every test starts with outside/victim.txt holding "original". Later checks use that file to
  // show that nothing was written through a link.
  ArchiveTest() : root_(MakeTempFolder("usbwriter-archive")) {
    WriteText(Outside() / "victim.txt", "original");
  }
  ~ArchiveTest() override { fs::remove_all(root_); }

  fs::path Root() const { return root_; }
  fs::path Target() const { return root_ / "target"; }
  fs::path Outside() const { return root_ / "outside"; }
  std::string Zip() const { return (root_ / "archive.zip").string(); }

 private:
  fs::path root_;
};

TEST_F(ArchiveTest, EntriesLandBelowTheFolderWithTheirFoldersAndDates) {
  // The folder entry one/ and the backslash-separated name check that explicit folders are made
  // and that backslashes act as separators.
  ASSERT_TRUE(WriteZip(Zip(), {{"top.ini", "top", {}},
                               {"one/", "", {}},
                               {"one/two/deep.ini", "deep", {}},
                               {"win\\style\\back.ini", "back", {}}}));
  CUnzipper unzipper(Zip());
  ASSERT_TRUE(unzipper.UnzipTo(Target().string(), false)) << unzipper.Error();
  EXPECT_EQ(ReadText(Target() / "top.ini"), "top");
  EXPECT_EQ(ReadText(Target() / "one" / "two" / "deep.ini"), "deep");
  EXPECT_EQ(ReadText(Target() / "win" / "style" / "back.ini"), "back");
  // The entry's DOS date and time, taken as local time.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0. A tm_isdst of -1 lets mktime decide daylight
  // saving itself, so the expected value follows the same local rules the extractor uses.
  local.tm_year = 124, local.tm_mon = 5, local.tm_mday = 15, local.tm_hour = 12, local.tm_min = 30,
  local.tm_isdst = -1;
  struct stat status {};
  ASSERT_EQ(::stat((Target() / "top.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, std::mktime(&local));
}

TEST_F(ArchiveTest, IgnorePathsPutsEveryFileIntoTheFolderItself) {
  ASSERT_TRUE(WriteZip(Zip(), {{"a/b/c.ini", "c", {}}}));
  CUnzipper unzipper(Zip());
  // Passing true drops every entry's folders, so a/b/c.ini lands as Target()/c.ini and no folder a
  // is made.
  ASSERT_TRUE(unzipper.UnzipTo(Target().string(), true)) << unzipper.Error();
  EXPECT_EQ(ReadText(Target() / "c.ini"), "c");
  EXPECT_FALSE(fs::exists(Target() / "a"));
}

TEST_F(ArchiveTest, NoFolderGivenMeansTheArchivePathWithoutItsExtension) {
  ASSERT_TRUE(WriteZip(Zip(), {{"x.ini", "x", {}}}));
  CUnzipper unzipper(Zip());
  // For Root()/archive.zip the default is Root()/archive, and an empty folder argument unpacks
  // there.
  EXPECT_EQ(unzipper.DefaultFolder(), (Root() / "archive").string());
  ASSERT_TRUE(unzipper.UnzipTo("", false)) << unzipper.Error();
  EXPECT_EQ(ReadText(Root() / "archive" / "x.ini"), "x");
}

// The folder of an earlier run is replaced as a whole: a hard link planted in it is never
// written through, and nothing of the work is left beside it.
TEST_F(ArchiveTest, UnpackSettingsReplacesTheFolderOfAnEarlierRun) {
  WriteText(Root() / "SettingFiles" / "old.ini", "old");
  // The hard link shares its file with outside/victim.txt, so writing rolling.ini in place would
  // change victim.txt. The check on victim.txt shows the new file was made afresh.
  fs::create_hard_link(Outside() / "victim.txt", Root() / "SettingFiles" / "rolling.ini");
  ASSERT_TRUE(WriteZip(Zip(), {{"rolling.ini", "new", {}}}));
  std::string error;
  ASSERT_TRUE(usbwriter::archive::UnpackSettings(ReadBytes(Zip()), Root().string(), error))
      << error;
  EXPECT_EQ(ReadText(Root() / "SettingFiles" / "rolling.ini"), "new");
  EXPECT_FALSE(fs::exists(Root() / "SettingFiles" / "old.ini"));
  EXPECT_EQ(ReadText(Outside() / "victim.txt"), "original");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only these three names may remain in the root, so no scratch or backup folder from the
  // replacement is left beside SettingFiles.
  EXPECT_EQ(names, (std::vector<std::string>{"SettingFiles", "archive.zip", "outside"}));
}

// A "SettingFiles" the tool cannot have made (a link, a file, a folder others may write in) is
// left alone and named in the reason.
TEST_F(ArchiveTest, UnpackSettingsRefusesAPlantedPlace) {
  ASSERT_TRUE(WriteZip(Zip(), {{"rolling.ini", "new", {}}}));
  // Three places the tool cannot have made: a folder link to outside, a plain file, and a folder
  // whose permissions let anyone write in it.
  const std::function<void(const fs::path&)> plants[] = {
      [this](const fs::path& at) { fs::create_directory_symlink(Outside(), at); },
      [](const fs::path& at) { WriteText(at, "a file"); },
      [](const fs::path& at) {
        fs::create_directory(at);
        fs::permissions(at, fs::perms::all);
      },
  };
  for (const auto& plant : plants) {
    const fs::path place = Root() / "SettingFiles";
    // remove_all removes a folder link itself without following it, so clearing the previous plant
    // never touches outside.
    fs::remove_all(place);
    plant(place);
    const auto before = Snapshot(Root(), "");
    std::string error;
    EXPECT_FALSE(usbwriter::archive::UnpackSettings(ReadBytes(Zip()), Root().string(), error));
    // rfind from position 0 is a starts-with test: the reason must begin with the place's path and
    // ": ".
    EXPECT_EQ(error.rfind(place.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(Snapshot(Root(), ""), before);
  }
}

// A refused archive leaves nothing: not the entries before the refusal, not the archive file.
TEST_F(ArchiveTest, ARefusedArchiveLeavesNothingBehind) {
  // a.ini comes before the refused ../escape.ini, so an unchanged snapshot of the whole root shows
  // that entries already taken are removed as well.
  ASSERT_TRUE(WriteZip(Zip(), {{"a.ini", "a", {}}, {"../escape.ini", "b", {}}}));
  const auto before = Snapshot(Root(), "");
  std::string error;
  EXPECT_FALSE(usbwriter::archive::UnpackSettings(ReadBytes(Zip()), Root().string(), error));
  EXPECT_NE(error.find("escape.ini"), std::string::npos) << error;
  EXPECT_EQ(Snapshot(Root(), ""), before);
}

TEST_F(ArchiveTest, AnArchiveOfOnlyItsEndRecordWritesNothing) {
  ASSERT_TRUE(WriteZip(Zip(), {}));
  const auto before = Snapshot(Root(), "");
  std::string error;
  EXPECT_FALSE(usbwriter::archive::UnpackSettings(ReadBytes(Zip()), Root().string(), error));
  EXPECT_FALSE(error.empty());  // minizip does not even open an archive without entries
  EXPECT_EQ(Snapshot(Root(), ""), before);
}

TEST_F(ArchiveTest, NoArchiveMeansNothingWritten) {
  const auto before = Snapshot(Root(), "");
  std::string error;
  // An empty byte vector counts as no archive: it succeeds and writes nothing.
  EXPECT_TRUE(usbwriter::archive::UnpackSettings({}, Root().string(), error));
  EXPECT_EQ(Snapshot(Root(), ""), before);
}

TEST_F(ArchiveTest, AMissingArchiveFailsWithAReason) {
  CUnzipper unzipper((Root() / "missing.zip").string());
  EXPECT_FALSE(unzipper.UnzipTo(Target().string(), false));
  EXPECT_FALSE(unzipper.Error().empty());
}

// One hostile or broken archive: how to build it, what to prepare in the target folder, and the
// limits of the extraction.
struct Hostile {
  std::string label;
  std::function<std::vector<ZipEntry>(const fs::path& root)> entries;
  std::function<void(const fs::path& root)> prepare;  // may be empty
  std::function<void(std::string& bytes)> damage;     // may be empty
  ExtractLimits limits{};
  std::string reason;  // a part of the error text
};

// gtest prints the label in failure output instead of the raw bytes of a struct holding function
// members.
void PrintTo(const Hostile& hostile, std::ostream* out) {
  *out << hostile.label;
}

// Each archive puts a valid ok.ini before the bad name, so the refusal comes only after an entry
// has been accepted.
std::function<std::vector<ZipEntry>(const fs::path&)> Named(const std::string& name) {
  return [name](const fs::path&) {
    return std::vector<ZipEntry>{{"ok.ini", "ok", {}}, {name, "x", {}}};
  };
}

std::string Block(std::size_t bytes, char c) {
  return std::string(bytes, c);
}

std::vector<Hostile> HostileArchives() {
  // Plants target/link, a folder link to outside, before extraction, so link/escape.txt would land
  // outside if the link were followed.
  const auto linkOut = [](const fs::path& root) {
    fs::create_directories(root / "target");
    fs::create_directory_symlink(root / "outside", root / "target" / "link");
  };
  // target/victim.txt links to the real victim file, so an entry of that name written through the
  // link would change it.
  const auto fileLinkOut = [](const fs::path& root) {
    fs::create_directories(root / "target");
    fs::create_symlink(root / "outside" / "victim.txt", root / "target" / "victim.txt");
  };
  return {
      {"absolute path",
       [](const fs::path& root) {
         return std::vector<ZipEntry>{{(root / "outside" / "abs.txt").string(), "x", {}}};
       },
       {},
       {},
       {},
       "absolute path"},
      {"absolute path with backslash", Named("\\outside\\abs.txt"), {}, {}, {}, "absolute path"},
      {"dot-dot with slash", Named("../outside/escape.txt"), {}, {}, {}, "\"..\""},
      {"dot-dot with backslash", Named("..\\outside\\escape.txt"), {}, {}, {}, "\"..\""},
      {"dot-dot after a folder", Named("sub/../../outside/escape.txt"), {}, {}, {}, "\"..\""},
      {"dot-dot mixed separators", Named("sub\\..//..\\outside/escape.txt"), {}, {}, {}, "\"..\""},
      {"drive letter", Named("C:\\outside\\escape.txt"), {}, {}, {}, "drive letter"},
      {"drive-relative", Named("c:escape.txt"), {}, {}, {}, "drive letter"},
      {"folder link inside the target pointing out",
       Named("link/escape.txt"),
       linkOut,
       {},
       {},
       "not a plain folder"},
      {"file link inside the target pointing out",
       Named("victim.txt"),
       fileLinkOut,
       {},
       {},
       "symbolic link"},
      {"symbolic link entry, then a file through it",
       [](const fs::path& root) {
         // The third field, S_IFLNK | 0777, gives the entry the mode of a symbolic link whose
         // contents are the outside path. The next entry then asks to go through that link.
         return std::vector<ZipEntry>{{"lnk", (root / "outside").string(), S_IFLNK | 0777},
                                      {"lnk/escape.txt", "x", {}}};
       },
       {},
       {},
       {},
       "not a plain folder"},
      {"zip bomb",
       [](const fs::path&) {
         // 8u << 20 is 8 MiB of zeros, eight times the 1u << 20 (1 MiB) byte limit given in
         // ExtractLimits.
         return std::vector<ZipEntry>{{"bomb.bin", Block(8u << 20, '\0'), {}}};
       },
       {},
       {},
       ExtractLimits{16, 1u << 20},
       "bytes in all"},
      {"many small entries adding up",
       [](const fs::path&) {
         // Six entries of 300000 bytes each fit the 1048576-byte limit one at a time, but the
         // running total does not. After three entries it is 900000, and the fourth brings it to
         // 1200000.
         std::vector<ZipEntry> entries;
         for (int i = 0; i < 6; ++i)
           entries.push_back({"f" + std::to_string(i), Block(300000, 'a'), {}});
         return entries;
       },
       {},
       {},
       ExtractLimits{16, 1u << 20},
       "bytes in all"},
      {"too many entries",
       [](const fs::path&) {
         // 40 entries against an entry limit of 32.
         std::vector<ZipEntry> entries;
         for (int i = 0; i < 40; ++i) entries.push_back({"e" + std::to_string(i), "x", {}});
         return entries;
       },
       {},
       {},
       ExtractLimits{32, 1u << 20},
       "entries"},
      {"truncated archive",
       Named("second.ini"),
       {},
       [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
       {},
       ""},
      {"corrupt compressed data",
       [](const fs::path&) {
         return std::vector<ZipEntry>{{"data.bin", Block(4096, 'q') + "tail", {}}};
       },
       {},
       [](std::string& bytes) {
         // Twelve bytes from offset 40 are XOR-ed. The expected reason only asks that the error
         // names data.bin.
         for (std::size_t i = 40; i < 52; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
       },
       {},
       "data.bin"},
      {"corrupt central directory",
       Named("second.ini"),
       {},
       [](std::string& bytes) {
         // "PK\x01\x02" is the ZIP central directory header signature, and rfind finds the last
         // one. Every third byte from there to the end, the end record included, then becomes
         // 0xFF.
         const std::size_t directory = bytes.rfind("PK\x01\x02");
         for (std::size_t i = directory; i < bytes.size(); i += 3) bytes[i] = '\xFF';
       },
       {},
       ""},
      {"same name as file then folder",
       [](const fs::path&) {
         // same is first written as a file, so same/inner.txt would need that file to be a folder.
         return std::vector<ZipEntry>{{"same", "file", {}}, {"same/inner.txt", "x", {}}};
       },
       {},
       {},
       {},
       "not a plain folder"},
      {"very long name", Named(Block(2000, 'n')), {}, {}, {}, "longer than"},
      {"very long path part", Named("ok/" + Block(300, 'p') + "/x"), {}, {}, {}, "longer than"},
      {"empty name", Named(""), {}, {}, {}, "empty name"},
  };
}

class HostileArchiveTest : public ArchiveTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileArchiveTest, IsRefusedWithoutWritingOutsideTheFolder) {
  const Hostile& hostile = GetParam();
  // Entries are built from this test's root, so absolute names point into its own outside folder.
  ASSERT_TRUE(WriteZip(Zip(), hostile.entries(Root())));
  std::string bytes = ReadText(Zip());
  if (hostile.damage) hostile.damage(bytes);
  WriteText(Zip(), bytes);
  // The preparation runs before the snapshot, so planted links belong to the baseline and only
  // changes made by the extraction count.
  if (hostile.prepare) hostile.prepare(Root());
  // Target is left out of the snapshot, so partial files inside it are allowed and only changes
  // elsewhere in the root fail the test.
  const auto before = Snapshot(Root(), Target());

  CUnzipper unzipper(Zip(), hostile.limits);
  EXPECT_FALSE(unzipper.UnzipTo(Target().string(), false));
  // find of an empty reason returns 0, so the truncated and corrupt-directory cases accept any
  // error text as long as extraction fails.
  EXPECT_NE(unzipper.Error().find(hostile.reason), std::string::npos) << unzipper.Error();
  unzipper.Close();

  EXPECT_EQ(Snapshot(Root(), Target()), before);
  EXPECT_EQ(ReadText(Outside() / "victim.txt"), "original");
  // What was written in the folder stays within the limits.
  uint64_t written = 0;
  // Links are skipped because is_regular_file follows them and would count an outside file's size.
  // The sum of real files is held to maxTotalBytes, which is the default limit for cases that give
  // none.
  if (fs::exists(Target()))
    for (const auto& entry : fs::recursive_directory_iterator(Target()))
      if (entry.is_regular_file() && !entry.is_symlink()) written += entry.file_size();
  EXPECT_LE(written, hostile.limits.maxTotalBytes);
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileArchiveTest, ::testing::ValuesIn(HostileArchives()),
                         [](const ::testing::TestParamInfo<Hostile>& named) {
                           std::string name;
                           // Labels become test names by turning each non-alphanumeric character
                           // into an underscore, so "dot-dot with slash" becomes
                           // dot_dot_with_slash. The cast keeps isalnum defined for bytes above
                           // 127.
                           for (const char c : named.param.label)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(ArchiveTest, TheSameFileNameTwiceKeepsTheLaterEntry) {
  // With two entries of the same name, the second overwrites the first, so the file ends up
  // holding "second".
  ASSERT_TRUE(WriteZip(Zip(), {{"dup.ini", "first", {}}, {"dup.ini", "second", {}}}));
  CUnzipper unzipper(Zip());
  ASSERT_TRUE(unzipper.UnzipTo(Target().string(), false)) << unzipper.Error();
  EXPECT_EQ(ReadText(Target() / "dup.ini"), "second");
}

}  // namespace
}  // namespace nvkit::test
