/*
 * Tests file streams and the whole-file helpers against the real file system. Each test gets its
 * own directory from the fixture, prepares files with Put and inspects them with Get and Entries,
 * which go through the standard library so that the classes under test do not vouch for
 * themselves. Several tests rely on POSIX behaviour: mode bits, pipes, process numbers and
 * resource limits. Checks that depend on a permission being denied are left out for the superuser,
 * whom mode bits do not stop.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;
namespace io = Calvaron::Framework::IO;
using io::FileAccess;
using io::FileMode;
using io::FileShare;
using io::SeekOrigin;
using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed afterwards.
class TemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Process number and random number together keep parallel runs out of each other's directory.
    directory_ = fs::temp_directory_path() / ("calvaron-streams-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(random()));
    fs::create_directory(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken away permissions, without which the contents could not be deleted. The
    // error_code overloads keep a failed clean-up from throwing out of TearDown.
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
  }
  std::u16string Path(const std::string& name) const {
    return FromUtf8((directory_ / name).string());
  }
  void Put(const std::string& name, const std::string& content) const {
    // The temporary stream is destroyed at the end of the statement, so the content has been
    // written out before the next line of a test runs.
    std::ofstream(directory_ / name, std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    // A file that cannot be opened reads as empty, so comparing with "" does not prove that the
    // file exists.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    // The order of directory iteration is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool IsRoot() { return ::geteuid() == 0; }

  fs::path directory_;
};

// These give the two groups of tests their suite names. In this namespace the bare names mean the
// fixtures, so the classes under test have to be written with io::.
class FileStream : public TemporaryDirectory {};
class File : public TemporaryDirectory {};

Bytes Of(const std::string& text) { return {text.begin(), text.end()}; }

// A single Read may return fewer bytes than asked for, so this repeats until the buffer is full or
// a read returns 0 at the end. A result below the buffer size therefore means that the data ran
// out.
std::size_t ReadFully(io::Stream& stream, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const int n = stream.Read(buffer.subspan(filled));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

TEST_F(FileStream, ModesOpenCreateAndTruncateAsTheySay) {
  Put("existing", "abc");
  const struct {
    FileMode mode;
    std::string name;
    std::string after;  // content after opening
  } cases[] = {
      {FileMode::Open, "existing", "abc"},  {FileMode::OpenOrCreate, "existing", "abc"},
      {FileMode::OpenOrCreate, "new1", ""}, {FileMode::Create, "existing", ""},
      {FileMode::CreateNew, "new2", ""},    {FileMode::Truncate, "existing", ""},
  };
  for (const auto& c : cases) {
    // Written again for each case because Create and Truncate empty it.
    Put("existing", "abc");
    io::FileStream stream(Path(c.name), c.mode, FileAccess::ReadWrite);
    // Checked while the stream is still open: the file must be emptied or created by opening, not
    // by closing.
    EXPECT_EQ(Get(c.name), c.after) << c.name << static_cast<int>(c.mode);
    EXPECT_TRUE(stream.CanRead() && stream.CanWrite() && stream.CanSeek());
  }
}

TEST_F(FileStream, OpenErrorsNameTheirKind) {
  Put("existing", "abc");
  fs::create_directory(directory_ / "dir");
  const struct {
    std::string name;
    FileMode mode;
    FileAccess access;
    const char* kind;
  } cases[] = {
      {"missing", FileMode::Open, FileAccess::Read, "file"},
      {"missing", FileMode::Truncate, FileAccess::Write, "file"},
      {"nodir/file", FileMode::Open, FileAccess::Read, "directory"},
      {"nodir/file", FileMode::Create, FileAccess::Write, "directory"},
      {"existing/file", FileMode::OpenOrCreate, FileAccess::Write, "directory"},
      {"existing", FileMode::CreateNew, FileAccess::Write, "io"},
      {"dir", FileMode::Open, FileAccess::Read, "io"},
  };
  // The two specific handlers come first, so what reaches the IOException handler is neither of
  // their kinds. The path "existing/file" runs through a regular file and counts as a missing
  // directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      io::FileStream stream(Path(c.name), c.mode, c.access);
      ADD_FAILURE() << "opened";
    } catch (const FileNotFoundException& e) {
      EXPECT_STREQ(c.kind, "file");
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos);  // names the path
    } catch (const DirectoryNotFoundException&) {
      EXPECT_STREQ(c.kind, "directory");
    } catch (const IOException& e) {
      EXPECT_STREQ(c.kind, "io") << e.what();
    }
  }
  // None of the failed attempts may have changed the file, CreateNew in particular.
  EXPECT_EQ(Get("existing"), "abc");
  if (!IsRoot()) {
    // Leaves write permission only, so opening for reading is denied.
    fs::permissions(directory_ / "existing", fs::perms::owner_write);
    EXPECT_THROW(io::FileStream(Path("existing"), FileMode::Open, FileAccess::Read),
                 SecurityException);
  }
}

TEST_F(FileStream, ArgumentsAreCheckedBeforeTheFileIsTouched) {
  Put("existing", "abc");
  const std::u16string path = Path("existing");
  // The second path has a NUL at its end, where a system call would stop reading and open
  // "existing" instead. The other cases combine a mode that changes the file with an access that
  // does not fit it.
  const std::function<void()> invalid[] = {
      [&] { io::FileStream(u"", FileMode::Open); },
      [&] { io::FileStream(path + u'\0', FileMode::Open); },
      [&] { io::FileStream(path, FileMode::Create, FileAccess::Read); },
      [&] { io::FileStream(path, FileMode::Truncate, FileAccess::Read); },
      [&] { io::FileStream(path, FileMode::Append, FileAccess::ReadWrite); },
  };
  for (const auto& f : invalid) EXPECT_THROW(f(), ArgumentException);
  EXPECT_THROW(io::FileStream(path, static_cast<FileMode>(9)), ArgumentOutOfRangeException);
  // Create would empty the file if it were opened before the arguments were checked; the
  // comparison at the end would show that.
  EXPECT_THROW(io::FileStream(path, FileMode::Create, static_cast<FileAccess>(0)),
               ArgumentOutOfRangeException);
  EXPECT_THROW(io::FileStream(path, FileMode::Create, FileAccess::Write, FileShare::Read, -1),
               ArgumentOutOfRangeException);
  EXPECT_EQ(Get("existing"), "abc");
}

// Random reads, writes, seeks and resizes on a file give what a memory stream gives,
// whatever the buffer size.
TEST_F(FileStream, BufferedOperationsMatchAMemoryStream) {
  // The sizes lie on both sides of the transfers below, which are 0 to 149 bytes long, so data
  // fits in the buffer in some runs and passes its limits in others. Zero is a valid size.
  for (const int bufferSize : {0, 1, 7, 64, 4096}) {
    SCOPED_TRACE(bufferSize);
    const std::u16string path = Path("model" + std::to_string(bufferSize));
    io::FileStream file(path, FileMode::CreateNew, FileAccess::ReadWrite, FileShare::None,
                        bufferSize);
    io::MemoryStream model;
    // The fixed seed repeats the same sequence for each buffer size and on each run, so a failing
    // step can be reproduced.
    std::mt19937 random(42);
    // Gives 0 to n - 1 and needs n above zero; the callers add to the length for that reason, as
    // the file may be empty.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 2000; ++step) {
      switch (below(7)) {
        case 0:
        case 1: {
          Bytes data(static_cast<std::size_t>(below(150)));
          for (auto& b : data) b = static_cast<std::uint8_t>(random());
          file.Write(data);
          model.Write(data);
          break;
        }
        case 2: {
          // Fill a block as far as the data goes: single reads may legally be short.
          Bytes a(static_cast<std::size_t>(below(150))), b(a.size());
          const std::size_t na = ReadFully(file, a), nb = ReadFully(model, b);
          ASSERT_EQ(na, nb);
          ASSERT_EQ(a, b);
          break;
        }
        case 3: {
          // Reaches up to 19 bytes past the end, so later writes leave gaps that both streams must
          // fill alike.
          const std::int64_t target = below(static_cast<int>(model.Length()) + 20);
          ASSERT_EQ(file.Seek(target, SeekOrigin::Begin), model.Seek(target, SeekOrigin::Begin));
          break;
        }
        case 4:
          // Reading and writing back to back at one place checks that bytes read ahead do not
          // shift the position of the write.
          ASSERT_EQ(file.ReadByte(), model.ReadByte());
          file.WriteByte(static_cast<std::uint8_t>(step));
          model.WriteByte(static_cast<std::uint8_t>(step));
          break;
        case 5:
          // Resizing is kept rare, one in ten of these steps, so that the content has time to grow
          // between cuts.
          if (below(10) == 0) {
            const std::int64_t length = below(static_cast<int>(model.Length()) + 30);
            file.SetLength(length);
            model.SetLength(length);
          }
          break;
        default: {
          // Limited by the position, so the seek never goes before the start, which would throw.
          const std::int64_t back = std::min<std::int64_t>(below(5), model.Position());
          ASSERT_EQ(file.Seek(-back, SeekOrigin::Current), model.Seek(-back, SeekOrigin::Current));
          break;
        }
      }
      // Compared after each step, while data may still sit in the buffer: position and length have
      // to count it already.
      ASSERT_EQ(file.Position(), model.Position());
      ASSERT_EQ(file.Length(), model.Length());
    }
    // Must come before the file is read again: it writes out what is still buffered and gives up
    // the exclusive hold of FileShare::None.
    file.Close();
    EXPECT_EQ(io::File::ReadAllBytes(path), model.ToArray());
  }
}

TEST_F(FileStream, SeekPastTheEndAndFlushWritesThrough) {
  const std::u16string path = Path("gap");
  io::FileStream stream(path, FileMode::Create, FileAccess::ReadWrite);
  // Seeking alone does not lengthen the file. The byte written at 5 makes it six long, and the gap
  // reads as zeros.
  stream.Seek(5, SeekOrigin::Begin);
  stream.WriteByte('x');
  stream.Flush();
  EXPECT_EQ(Get("gap"), std::string("\0\0\0\0\0x", 6));  // visible to others after Flush
  stream.SetLength(2);
  // Cutting the file to 2 pulls the position back from 6, so "yz" lands directly after the two
  // remaining zeros.
  EXPECT_EQ(stream.Position(), 2);
  stream.Write(Of("yz"));
  stream.Flush(true);
  EXPECT_EQ(Get("gap"), std::string("\0\0yz", 4));
  EXPECT_THROW(stream.Seek(-1, SeekOrigin::Begin), IOException);
}

TEST_F(FileStream, AppendWritesAtTheEndAndCannotGoBack) {
  Put("log", "abc");
  io::FileStream stream(Path("log"), FileMode::Append);
  EXPECT_FALSE(stream.CanRead());
  EXPECT_EQ(stream.Position(), 3);
  stream.Write(Of("de"));
  stream.Flush();
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_THROW(stream.Seek(0, SeekOrigin::Begin), IOException);
  EXPECT_THROW(stream.SetLength(2), IOException);
  // Another writer appends meanwhile: nothing is overwritten.
  {
    io::FileStream other(Path("log"), FileMode::Append, FileAccess::Write, FileShare::ReadWrite);
    other.Write(Of("12"));
  }
  // The stream last stood at 5, but the other writer has since filled 5 and 6. The byte has to go
  // to the actual end, giving "abcde12f".
  stream.Write(Of("f"));
  stream.Close();
  EXPECT_EQ(Get("log"), "abcde12f");
}

TEST_F(FileStream, ShareNoneExcludesOtherStreamsWithoutHarm) {
  Put("locked", "keep");
  {
    io::FileStream owner(Path("locked"), FileMode::Open, FileAccess::Read, FileShare::None);
    EXPECT_THROW(io::FileStream(Path("locked"), FileMode::Open, FileAccess::Read), IOException);
    // A refused Create must not empty the file.
    EXPECT_THROW(io::FileStream(Path("locked"), FileMode::Create, FileAccess::Write), IOException);
    // Get reads through std::ifstream, which the hold does not stop: it binds only those who ask
    // for it.
    EXPECT_EQ(Get("locked"), "keep");
  }
  // The owner was closed at the end of its block. Two readers that both allow reading can then be
  // open together.
  io::FileStream first(Path("locked"), FileMode::Open, FileAccess::Read, FileShare::Read);
  io::FileStream second(Path("locked"), FileMode::Open, FileAccess::Read, FileShare::Read);
  EXPECT_EQ(second.ReadByte(), 'k');
}

TEST_F(FileStream, PipeIsNotSeekable) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  io::FileStream reader(fds[0], FileAccess::Read);
  io::FileStream writer(fds[1], FileAccess::Write);
  EXPECT_FALSE(reader.CanSeek());
  EXPECT_THROW((void)reader.Position(), NotSupportedException);
  EXPECT_THROW(reader.Seek(0, SeekOrigin::Begin), NotSupportedException);
  // The read end cannot serve for writing. The refusal must leave the descriptor open, because
  // reader goes on using it.
  EXPECT_THROW(io::FileStream(fds[0], FileAccess::Write), ArgumentException);
  writer.Write(Of("ping"));
  writer.Flush();
  std::uint8_t buffer[8] = {};
  // Returns the 4 bytes that are there and does not wait for the buffer of 8 to fill.
  EXPECT_EQ(reader.Read(buffer), 4);
  // A pipe reports its end only when the last write end is closed, so Close has to close the
  // descriptor; otherwise the next Read would block.
  writer.Close();
  EXPECT_EQ(reader.Read(buffer), 0);
  EXPECT_THROW(reader.WriteByte(1), NotSupportedException);
}

TEST_F(File, TextRoundTripsAndHonoursByteOrderMarks) {
  const std::u16string text = u"Gr\u00FC\u00DFe\n\U0001F600";
  io::File::WriteAllText(Path("plain"), text);
  EXPECT_EQ(Get("plain"), ToUtf8(text));  // UTF-8 without mark
  EXPECT_EQ(io::File::ReadAllText(Path("plain")), text);
  // Reading is given no encoding here, so the mark at the start of the file has to select it.
  for (const io::Encoding* e : {&io::Encoding::Utf8WithBom(), &io::Encoding::Utf16LE(),
                                &io::Encoding::Utf16BE(), &io::Encoding::Utf32LE()}) {
    io::File::WriteAllText(Path("marked"), text, *e);
    EXPECT_EQ(io::File::ReadAllText(Path("marked")), text) << ToUtf8(e->WebName());
  }
  // E9 followed by 't' is not valid UTF-8 and there is no mark, so the encoding must be named to
  // read this file.
  Put("latin", "\xE9t\xE9");
  EXPECT_EQ(io::File::ReadAllText(Path("latin"), io::Encoding::Latin1()), u"\u00E9t\u00E9");
  EXPECT_TRUE(io::File::Exists(Path("latin")));
  EXPECT_FALSE(io::File::Exists(Path("missing")));
  EXPECT_FALSE(io::File::Exists(FromUtf8(directory_.string())));
  EXPECT_THROW(io::File::ReadAllBytes(Path("missing")), FileNotFoundException);
}

TEST_F(File, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile) {
  Put("settings", "old");
  // Narrower than the usual mode of a new file, so the check below notices if the replacement does
  // not take over the old one's permissions.
  fs::permissions(directory_ / "settings", fs::perms::owner_read | fs::perms::owner_write);
  io::File::WriteAllBytes(Path("settings"), Of("new content"));
  EXPECT_EQ(Get("settings"), "new content");
  EXPECT_EQ(fs::status(directory_ / "settings").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings"});
}

TEST_F(File, FailedReplacementLeavesTheOldFile) {
  Put("data", "old");
  // The callback writes part of the content and then fails. Its exception has to reach the caller,
  // with the old content in place and the temporary file gone.
  EXPECT_THROW(io::File::WriteAtomically(Path("data"),
                                         [](io::Stream& stream) {
                                           stream.Write(Of("half of the new"));
                                           throw IOException(u"disk on fire");
                                         }),
               IOException);
  EXPECT_EQ(Get("data"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"data"});
  EXPECT_THROW(io::File::WriteAllText(Path("missing/data"), u"x"), DirectoryNotFoundException);
  EXPECT_THROW(io::File::WriteAllText(FromUtf8(directory_.string()), u"x"), IOException);
  if (!IsRoot()) {
    // Without write permission on the directory no temporary file can be created beside the
    // target.
    fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(io::File::WriteAllText(Path("data"), u"new"), SecurityException);
    fs::permissions(directory_, fs::perms::owner_all);
    EXPECT_EQ(Get("data"), "old");
  }
}

// The number of a process that has just ended (and been reaped), so no process runs
// under it.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  // _exit ends the child without running exit handlers or flushing output buffers copied from the
  // parent, which would otherwise appear twice.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(File, ReplacementRemovesTemporaryFilesOfEndedProcesses) {
  Put("data", "old");
  const std::string dead = std::to_string(EndedProcess());
  const std::string mine = std::to_string(::getpid());
  // Left by a crashed save; by a save of this process and of a running process (pid 1)
  // that may still be writing; by a save of another file; a name that only looks alike.
  for (const std::string& name : std::vector<std::string>{".data." + dead + ".0.tmp", ".data." + dead + ".17.tmp",
                                  ".data." + mine + ".999.tmp", ".data.1.0.tmp",
                                  ".other." + dead + ".0.tmp", ".data." + dead + ".x.tmp"}) {
    Put(name, std::string(1000, 'x'));
  }
  io::File::WriteAllBytes(Path("data"), Of("new"));
  EXPECT_EQ(Get("data"), "new");
  // Of the six names only the two with the dead process and a numeric last part, 0 and 17, may
  // disappear. The others belong to a live process or another file, or have "x" where the number
  // belongs.
  std::vector<std::string> kept{".data." + dead + ".x.tmp", ".data." + mine + ".999.tmp",
                                ".data.1.0.tmp", ".other." + dead + ".0.tmp", "data"};
  // The process numbers vary from run to run, so the order is worked out here to match the sorted
  // Entries.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(), kept);
}

TEST_F(File, ReplacingAReadOnlyFileRaisesTheAccessError) {
  // Refused by the mode bits, so the superuser (who could open the file) is refused too.
  Put("locked", "old");
  fs::permissions(directory_ / "locked", fs::perms::owner_read | fs::perms::group_read |
                                             fs::perms::others_read);
  // Renaming over a file needs write permission on the directory only, so the replacement would
  // succeed unless the mode of the file itself were checked.
  EXPECT_THROW(io::File::WriteAllBytes(Path("locked"), Of("new")), SecurityException);
  EXPECT_THROW(io::File::WriteAtomically(Path("locked"), [](io::Stream&) {}), SecurityException);
  EXPECT_EQ(Get("locked"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"locked"});
}

TEST_F(File, ReplacementBySuperuserKeepsOwnerAndGroup) {
  if (!IsRoot()) GTEST_SKIP() << "only the superuser can give a file to another user";
  Put("owned", "old");
  // A new file made by the superuser would belong to the superuser, so these numbers survive only
  // if the replacement passes them on.
  ASSERT_EQ(::chown((directory_ / "owned").c_str(), 12345, 23456), 0);
  io::File::WriteAllBytes(Path("owned"), Of("new"));
  struct stat st {};
  ASSERT_EQ(::stat((directory_ / "owned").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345U);
  EXPECT_EQ(st.st_gid, 23456U);
  EXPECT_EQ(Get("owned"), "new");
}

TEST_F(File, WriteErrorsNameTheFile) {
  // A file size limit makes the writes fail (EFBIG) the way a full disk does.
  Put("big", "old");
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process; when it is ignored, the write returns an error
  // instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. The 256 KiB
  // written below are far above 4096 bytes.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept outside the try block so that the limit and the signal handler are restored before a
  // check can fail and write output of its own.
  std::u16string message;
  try {
    io::File::WriteAllBytes(Path("big"), Bytes(256 * 1024, 7));
  } catch (const IOException& e) {
    message = e.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  // The message must hold the path the caller gave. The name of a temporary file, such as ".big."
  // with numbers, would not contain it.
  EXPECT_NE(message.find(Path("big")), std::u16string::npos) << ToUtf8(message);
  EXPECT_EQ(Get("big"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"big"});
}

}  // namespace
