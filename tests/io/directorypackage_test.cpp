/*
 * Checks how a directory tree is packed into a gzip-compressed file, extracted again, and deployed
 * once per package identifier. Each fixture test works in its own temporary directory. Helpers
 * write and read files there, build raw packages byte by byte, and take snapshots, so that a
 * refused package can be shown to have changed nothing on disk. Deployment relies on packages made
 * with PackWithId, whose identifier is compared with the one recorded in the installed directory.
 */
#include <calvaron/io.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::IO;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::u16string U(const fs::path& path) { return FromUtf8(path.string()); }

// Creates missing parent directories and truncates an existing file, so it also serves to edit or
// replace one. The temporary stream is closed at the end of the statement, so the text is on file
// when the call returns.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry below `root` (links not followed) with its content or kind.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> result;
  // A missing root gives an empty map rather than an exception. symlink_status looks at the root
  // itself, not at what a link there points to.
  if (!fs::exists(fs::symlink_status(root))) return result;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    // The link test must come first: is_directory follows links, so a link to a directory would
    // otherwise be listed as a plain directory.
    if (entry.is_symlink()) result[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory()) result[name] = "/";
    else result[name] = ReadFile(entry.path());
  }
  return result;
}

class DirectoryPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // directories.
    root_ = fs::temp_directory_path() /
            ("calvaron_package_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Removes links themselves and not their targets, so files outside that a test linked to stay in
  // place.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// A raw plain package: the entry bytes, gzip-compressed.
Bytes Compress(const Bytes& entries) {
  MemoryStream out;
  {
    GZipStream zip(out, CompressionMode::Compress);
    zip.Write(entries);
    // The compressed data is complete only after closing, so this has to happen before the bytes
    // are taken from out.
    zip.Close();
  }
  return out.ToArray();
}

void PutInt32(Bytes& out, std::int32_t value) {
  // Lowest byte first. The cast to unsigned keeps the shifts well defined for negative values: 10
  // becomes 0A 00 00 00 and -1 becomes FF FF FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// Lays out one entry: the name length in UTF-16 units, the name with the low byte of each unit
// first, the data length, then the data. An explicit dataLength replaces the true size, which lets
// a test declare more than it supplies or a negative length.
Bytes Entry(std::u16string_view name, const std::string& data,
            std::optional<std::int32_t> dataLength = std::nullopt) {
  Bytes out;
  PutInt32(out, static_cast<std::int32_t>(name.size()));
  for (char16_t c : name) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  PutInt32(out, dataLength.value_or(static_cast<std::int32_t>(data.size())));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST_F(DirectoryPackageTest, PackAndUnpackRestoreTheTree) {
  const fs::path source = root_ / "source";
  WriteFile(source / "a.txt", "alpha");
  // The length is given because the content starts with a zero byte, which would otherwise end the
  // string at once.
  WriteFile(source / "sub" / "deeper" / "b.bin", std::string("\0\1\2", 3));
  WriteFile(source / "empty", "");
  WriteFile(source / "grüße.txt", "unicode");
  fs::create_directories(source / "hollow");                // empty directories are not kept
  fs::create_symlink("/etc/passwd", source / "link");       // links are not packed
  ASSERT_EQ(::mkfifo((source / "fifo").c_str(), 0600), 0);  // nor special files
  const fs::path package = source / "tree.pkg";             // nor the package itself
  WriteFile(package, "old package");

  std::vector<std::u16string> packed;
  DirectoryPackage::Pack(U(source), U(package), [&](std::u16string_view n) { packed.emplace_back(n); });
  EXPECT_EQ(packed, (std::vector<std::u16string>{u"a.txt", u"empty", u"grüße.txt", u"sub/deeper/b.bin"}));
  std::vector<std::u16string> again;
  // The trailing slash on the source must not change the entry names.
  DirectoryPackage::Pack(U(source) + u"/", U(root_ / "second.pkg"),
                         [&](std::u16string_view n) { again.emplace_back(n); });
  packed.push_back(u"tree.pkg");  // packed into another file, the old package is a file
  EXPECT_EQ(again, packed);
  packed.pop_back();

  const fs::path target = root_ / "target";
  std::vector<std::u16string> extracted;
  DirectoryPackage::Unpack(U(package), U(target), [&](std::u16string_view n) { extracted.emplace_back(n); });
  EXPECT_EQ(extracted, packed);
  // "sub" and "sub/deeper" are there because a file lies below them; "hollow", the link and the
  // fifo are absent.
  const std::map<std::string, std::string> expected = {
      {"a.txt", "alpha"}, {"empty", ""}, {"grüße.txt", "unicode"}, {"sub", "/"},
      {"sub/deeper", "/"}, {"sub/deeper/b.bin", std::string("\0\1\2", 3)}};
  EXPECT_EQ(Snapshot(target), expected);
}

TEST_F(DirectoryPackageTest, EmptyDirectoryGivesAPackageThatCreatesNothing) {
  fs::create_directories(root_ / "empty");
  DirectoryPackage::Pack(U(root_ / "empty"), U(root_ / "empty.pkg"));
  // Without entries there is nothing to write, so not even the target directory is created.
  DirectoryPackage::Unpack(U(root_ / "empty.pkg"), U(root_ / "nowhere"));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_THROW(DirectoryPackage::Pack(U(root_ / "missing"), U(root_ / "x.pkg")),
               DirectoryNotFoundException);
}

TEST_F(DirectoryPackageTest, WindowsSeparatorsAndDotLevelsAreNormalised) {
  // Backslashes count as separators, "." is dropped and ".." cancels "sub", which leaves
  // dir/file.txt. A parent step is accepted here because it stays below the target.
  const Bytes package = Compress(Entry(u"dir\\.\\sub/../file.txt", "x"));
  MemoryStream in(package);
  DirectoryPackage::Unpack(in, U(root_ / "t"));
  EXPECT_EQ(ReadFile(root_ / "t" / "dir" / "file.txt"), "x");
}

TEST_F(DirectoryPackageTest, HostilePackagesLeaveTheTargetUnchanged) {
  const fs::path outside = root_ / "outside";
  WriteFile(outside / "victim.txt", "precious");
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  // Leads out of the target, so an entry written through it would change the outside file.
  fs::create_symlink(outside, target / "link");
  WriteFile(target / "kept.txt", "kept");
  const std::u16string lone{u'a', char16_t(0xD800), u'b'};
  Bytes trailing = Entry(u"ok", "fine");
  // Adds two zero bytes after a complete entry, too few for another length field.
  trailing.resize(trailing.size() + 2);
  Bytes nameOverflow;
  PutInt32(nameOverflow, -1);
  Bytes hugeName;
  PutInt32(hugeName, 1 << 30);
  Bytes twoStrayBytes{0x01, 0x00};
  Bytes shortName;
  PutInt32(shortName, 10);
  // Declares a name of 10 units but supplies two.
  shortName.insert(shortName.end(), {'a', 0, 'b', 0});
  Bytes noDataLength = Entry(u"x", "");
  // The entry is 4 + 2 + 4 = 10 bytes; cutting two leaves half of the data length field.
  noDataLength.resize(noDataLength.size() - 2);

  struct Case {
    const char* what;
    Bytes entries;
    // Negative lengths are reported as OverflowException, the other cases as IOException.
    bool overflow;
  };
  const std::vector<Case> cases = {
      {"parent step", Entry(u"../outside/victim.txt", "evil"), false},
      {"hidden parent step", Entry(u"a/../../outside/victim.txt", "evil"), false},
      {"backslash parent step", Entry(u"..\\outside\\victim.txt", "evil"), false},
      {"absolute", Entry(FromUtf8((outside / "victim.txt").string()), "evil"), false},
      {"nul", Entry(std::u16string(u"a\0b", 3), "evil"), false},
      {"lone surrogate", Entry(lone, "evil"), false},
      {"only dots", Entry(u"./.", "evil"), false},
      {"through planted link", Entry(u"link/victim.txt", "evil"), false},
      {"truncated data", Entry(u"kept.txt", "evil", 1000), false},
      {"declares 2 GiB", Entry(u"big", "", INT32_MAX), false},
      {"oversize name length", hugeName, false},
      {"ends inside the name", shortName, false},
      {"ends before the data length", noDataLength, false},
      {"over-long level", Entry(std::u16string(300, u'n'), "evil"), false},
      {"stray bytes", twoStrayBytes, false},
      {"negative name length", nameOverflow, true},
      {"negative data length", Entry(u"neg", "", INT32_MIN), true},
  };
  // Covers the whole root and not just the target, so a write to the outside directory would show
  // as well.
  const auto before = Snapshot(root_);
  for (const Case& c : cases) {
    MemoryStream in(Compress(c.entries));
    if (c.overflow)
      EXPECT_THROW(DirectoryPackage::Unpack(in, U(target)), OverflowException) << c.what;
    else
      EXPECT_THROW(DirectoryPackage::Unpack(in, U(target)), IOException) << c.what;
    // Compared after each case, so partial output counts as a change: the entry that declares 1000
    // bytes for kept.txt but brings 4 must leave "kept" in that file.
    EXPECT_EQ(Snapshot(root_), before) << c.what;
  }

  // Bytes after a complete entry: the entry is extracted, the stray bytes reported.
  MemoryStream in(Compress(trailing));
  EXPECT_THROW(DirectoryPackage::Unpack(in, U(target)), InvalidDataException);
  EXPECT_EQ(ReadFile(target / "ok"), "fine");

  // A link planted at a file's own name is replaced, not written through.
  MemoryStream replace(Compress(Entry(u"link", "file now")));
  DirectoryPackage::Unpack(replace, U(target));
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(target / "link"));
  EXPECT_EQ(ReadFile(target / "link"), "file now");
}

TEST_F(DirectoryPackageTest, NamesThatAreNotUtf8AreRefusedWhenPacking) {
  const fs::path source = root_ / "source";
  // The byte 0xFF does not occur in UTF-8, so this name has no valid text form to store.
  WriteFile(source / "bad\xff.txt", "x");
  WriteFile(root_ / "p.pkg", "old");
  EXPECT_THROW(DirectoryPackage::Pack(U(source), U(root_ / "p.pkg")), IOException);
  // The refusal must leave an existing package at the destination as it was.
  EXPECT_EQ(ReadFile(root_ / "p.pkg"), "old");
}

TEST_F(DirectoryPackageTest, FilesBeyondTheEntryLengthAreRefusedWhenPacking) {
  const fs::path source = root_ / "source";
  WriteFile(source / "huge.bin", "");
  // 2^31 bytes is one more than the largest value the signed 32-bit data length can hold.
  fs::resize_file(source / "huge.bin", std::uintmax_t{1} << 31);  // sparse: no disk used
  WriteFile(root_ / "p.pkg", "old");
  EXPECT_THROW(DirectoryPackage::Pack(U(source), U(root_ / "p.pkg")), IOException);
  EXPECT_EQ(ReadFile(root_ / "p.pkg"), "old");
}

TEST_F(DirectoryPackageTest, DeployExtractsOncePerIdentifier) {
  const fs::path source = root_ / "source";
  WriteFile(source / "app.cfg", "v1");
  const fs::path package = root_ / "app.pkg";
  DirectoryPackage::PackWithId(U(source), U(package));
  const Bytes id = DirectoryPackage::ReadPackageId(U(package));
  EXPECT_EQ(id.size(), 16u);

  const fs::path base = root_ / "base";
  // Nothing is installed yet, which gives an empty optional and not an exception.
  EXPECT_EQ(DirectoryPackage::ReadInstalledId(U(base / "app")), std::nullopt);
  const std::u16string where = DirectoryPackage::Deploy(U(package), U(base));
  // The directory takes its name from the package file without the extension: app.pkg goes to
  // base/app.
  EXPECT_EQ(where, U(base / "app"));
  EXPECT_EQ(DirectoryPackage::ReadInstalledId(where), id);
  EXPECT_EQ(ReadFile(base / "app" / "app.cfg"), "v1");

  // The edit serves as a marker: it survives if Deploy skips extraction and is overwritten if
  // Deploy extracts again.
  WriteFile(base / "app" / "app.cfg", "edited");
  DirectoryPackage::Deploy(U(package), U(base));
  EXPECT_EQ(ReadFile(base / "app" / "app.cfg"), "edited");  // same identifier: not again

  // The content is unchanged, so the new identifier alone causes the next extraction.
  DirectoryPackage::PackWithId(U(source), U(package));  // rebuilt: a new identifier
  DirectoryPackage::Deploy(U(package), U(base));
  EXPECT_EQ(ReadFile(base / "app" / "app.cfg"), "v1");
}

TEST_F(DirectoryPackageTest, InterruptedDeployIsRepeatedAndEmptyPackagesDeploy) {
  const fs::path source = root_ / "source";
  WriteFile(source / "f", "content");
  const fs::path package = root_ / "app.pkg";
  DirectoryPackage::PackWithId(U(source), U(package));
  const fs::path base = root_ / "base";
  DirectoryPackage::Deploy(U(package), U(base));

  // A newer package that breaks off halfway: the old identifier must not survive.
  const fs::path broken = root_ / "newer";
  // A directory of its own lets the second package keep the name app.pkg and so deploy to the same
  // base/app.
  fs::create_directories(broken);
  DirectoryPackage::PackWithId(U(source), U(broken / "app.pkg"));
  std::string bytes = ReadFile(broken / "app.pkg");
  bytes.resize(bytes.size() - 10);
  WriteFile(broken / "app.pkg", bytes);
  EXPECT_THROW(DirectoryPackage::Deploy(U(broken / "app.pkg"), U(base)), IOException);
  // The old identifier has to go before extraction starts; if it stayed, a half-replaced directory
  // would pass for a complete installation.
  EXPECT_EQ(DirectoryPackage::ReadInstalledId(U(base / "app")), std::nullopt);

  fs::create_directories(root_ / "nothing");
  DirectoryPackage::PackWithId(U(root_ / "nothing"), U(root_ / "empty.pkg"));
  const std::u16string where = DirectoryPackage::Deploy(U(root_ / "empty.pkg"), U(base));
  // Even a package without entries leaves its identifier behind, so its installation can be
  // recognised later.
  EXPECT_EQ(DirectoryPackage::ReadInstalledId(where), DirectoryPackage::ReadPackageId(U(root_ / "empty.pkg")));
  // An ordinary file without a package identifier is refused.
  EXPECT_THROW(DirectoryPackage::ReadPackageId(U(source / "f")), InvalidDataException);
}

TEST_F(DirectoryPackageTest, ConcurrentDeploysTakeTurns) {
  const fs::path source = root_ / "source";
  for (int i = 0; i < 50; ++i) WriteFile(source / ("f" + std::to_string(i)), std::string(10000, 'a' + i % 26));
  const fs::path package = root_ / "app.pkg";
  DirectoryPackage::PackWithId(U(source), U(package));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // An exception leaving a thread function would end the whole process, so failures are
      // counted here and checked after the joins.
      try {
        DirectoryPackage::Deploy(U(package), U(root_ / "base"));
      } catch (...) {
        ++failures;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // The 50 packed files and one further entry that deployment leaves in the directory.
  EXPECT_EQ(Snapshot(root_ / "base" / "app").size(), 51u);
}

TEST_F(DirectoryPackageTest, RunPacksAndExtractsWithExitCodes) {
  WriteFile(root_ / "in" / "x", "1");
  std::ostringstream out, error;
  // A single argument is too few, which prints the usage text and gives exit code 1.
  const std::vector<std::u16string> one{U(root_ / "in")};
  EXPECT_EQ(DirectoryPackage::Run(one, out, error), 1);
  EXPECT_NE(out.str().find("usage"), std::string::npos);
  // Two arguments whose first names nothing that exists can be neither packed nor extracted.
  const std::vector<std::u16string> neither{U(root_ / "missing"), U(root_ / "x")};
  EXPECT_EQ(DirectoryPackage::Run(neither, out, error), 1);
  // The first argument decides the direction: a directory is packed into the second path, a file
  // is extracted to it.
  const std::vector<std::u16string> pack{U(root_ / "in"), U(root_ / "p.pkg")};
  EXPECT_EQ(DirectoryPackage::Run(pack, out, error), 0);
  const std::vector<std::u16string> unpack{U(root_ / "p.pkg"), U(root_ / "out")};
  EXPECT_EQ(DirectoryPackage::Run(unpack, out, error), 0);
  EXPECT_EQ(ReadFile(root_ / "out" / "x"), "1");
  WriteFile(root_ / "junk.pkg", "not gzip");
  const std::vector<std::u16string> junk{U(root_ / "junk.pkg"), U(root_ / "out2")};
  // Unreadable package data ends in an exit code here, whereas direct calls to Unpack throw.
  EXPECT_EQ(DirectoryPackage::Run(junk, out, error), 1);
}

}  // namespace
