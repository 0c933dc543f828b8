/*
 * Tests reading and writing of INI-style profile files, addressed by section, key and path. Most
 * tests put exact bytes into a file with Put, call the static functions through the alias Profile,
 * and compare either the returned text or the raw bytes from Get. Comparing bytes shows that an
 * edit leaves foreign lines, line ends and encoding alone. The last two tests let threads and then
 * processes write to one file at the same time. The fixture has the same name as the class under
 * test, which is why that class is reached through the alias.
 */
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/profile.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;
using Profile = Calvaron::Framework::IO::PrivateProfile;

// A fresh directory under the system's temporary directory, removed afterwards.
class PrivateProfile : public ::testing::Test {
 protected:
  // The process id and a random number keep test processes running side by side out of each
  // other's directory. Only the directory is created, so file_ names a missing file until a test
  // writes it.
  void SetUp() override {
    std::random_device random;
    directory_ = fs::temp_directory_path() /
                 ("calvaron-profile-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directory(directory_);
    file_ = Path("test.ini");
  }
  // Passing an error code keeps a failed removal from throwing out of the teardown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  std::u16string Path(const std::string& name) const {
    return FromUtf8((directory_ / name).string());
  }
  // Binary mode keeps CR and LF as given. Each call replaces the old content, and the temporary
  // stream is closed at the end of the statement, so the file is complete before the next profile
  // call.
  void Put(const std::string& content) const {
    std::ofstream(directory_ / "test.ini", std::ios::binary) << content;
  }
  std::string Get() const {
    std::ifstream in(directory_ / "test.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Lets tests notice files left beside the profile, as well as a profile that should not have
  // been created.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path directory_;
  std::u16string file_;
};

// A listing as the profile functions give it: every item followed by U+0000.
std::u16string Listing(std::initializer_list<std::u16string_view> items) {
  // An empty list gives an empty string, with no extra terminator at the end. That is why tests
  // compare an empty listing with u"".
  std::u16string listing;
  for (const std::u16string_view item : items) {
    listing.append(item);
    listing.push_back(u'\0');
  }
  return listing;
}

// Mixes regular entries with lines that must be skipped: text before the first header, comments, a
// line without an equals sign and one without a key. The section Main comes in two blocks that
// differ in case and count as one, and its key Name occurs twice.
constexpr const char* Sample =
    "top=before any section\n"
    "; a comment\n"
    "[Main]\n"
    "  Name  =  Alpha Beta  \n"
    "count=12 px\n"
    "# hash comment=not a key\n"
    "no equals sign here\n"
    "=no key\n"
    "name=second occurrence\n"
    "[ Other ] trailing text\n"
    "empty=\n"
    "[main]\n"
    "late=from the second block\n";

TEST_F(PrivateProfile, ReadsValuesIgnoringCaseAndTrimmed) {
  Put(Sample);
  // An empty result and the default are different outcomes: "empty=" exists and gives an empty
  // string, while a missing, skipped or empty name gives the default. An empty section name does
  // not reach the line before the first header.
  struct Case {
    std::u16string_view section, key, expected;
  } cases[] = {
      {u"Main", u"Name", u"Alpha Beta"},
      {u"MAIN", u"name", u"Alpha Beta"},  // first occurrence wins
      {u" main ", u" NAME ", u"Alpha Beta"},
      {u"main", u"late", u"from the second block"},
      {u"Other", u"empty", u""},
      {u"Main", u"# hash comment", u"default"},
      {u"Main", u"no equals sign here", u"default"},
      {u"Main", u"", u"default"},
      {u"", u"top", u"default"},
      {u"Main", u"missing", u"default"},
      {u"Missing", u"Name", u"default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Profile::GetString(c.section, c.key, u"default", file_), c.expected)
        << ToUtf8(c.section) << "/" << ToUtf8(c.key);
}

TEST_F(PrivateProfile, ListsKeysEntriesAndSections) {
  Put(Sample);
  // Key names appear once, spelled as in their first occurrence. GetSection keeps the repeated
  // entry but trims the space around names and values.
  EXPECT_EQ(Profile::GetKeyNames(u"main", file_), Listing({u"Name", u"count", u"late"}));
  EXPECT_EQ(Profile::GetSection(u"Main", file_),
            Listing({u"Name=Alpha Beta", u"count=12 px", u"name=second occurrence",
                     u"late=from the second block"}));
  EXPECT_EQ(Profile::GetSectionNames(file_), Listing({u"Main", u"Other"}));
  EXPECT_EQ(Profile::GetKeyNames(u"None", file_), u"");
}

TEST_F(PrivateProfile, MissingFileReadsAsEmpty) {
  const std::u16string missing = Path("missing.ini");
  const std::u16string missingDirectory = Path("no/such/dir.ini");
  for (const std::u16string& path : {missing, missingDirectory}) {
    EXPECT_EQ(Profile::GetString(u"a", u"b", u"x", path), u"x");
    EXPECT_EQ(Profile::GetInt(u"a", u"b", 7, path), 7);
    EXPECT_EQ(Profile::GetKeyNames(u"a", path), u"");
    EXPECT_EQ(Profile::GetSection(u"a", path), u"");
    EXPECT_EQ(Profile::GetSectionNames(path), u"");
    Profile::DeleteKey(u"a", u"b", path);
    Profile::DeleteSection(u"a", path);
  }
  EXPECT_TRUE(Entries().empty());  // deleting from a missing file creates nothing
  // A path that names a directory is an error and is not treated as a missing file.
  EXPECT_THROW(Profile::GetString(u"a", u"b", u"", FromUtf8(directory_.string())), IOException);
}

TEST_F(PrivateProfile, ReadsIntegers) {
  // Leading digits count and the text after them is ignored, so "12 px" gives 12. Without a digit,
  // as in "-", the default 99 is returned.
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"12", 12},          {"-5", -5},           {"+7", 7},          {"12 px", 12},
      {"abc", 99},         {"", 99},             {"-", 99},          {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},          {"007", 7},
  };
  for (const Case& c : cases) {
    Put(std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(Profile::GetInt(u"s", u"k", 99, file_), c.expected) << c.value;
  }
  EXPECT_EQ(Profile::GetInt(u"s", u"missing", -3, file_), -3);
  // The first two lie one past the limits of a 32-bit int. A number out of range raises instead of
  // falling back to the default, which would hide the bad entry.
  for (const char* value : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    Put(std::string("[s]\nk=") + value + "\n");
    EXPECT_THROW(Profile::GetInt(u"s", u"k", 0, file_), OverflowException) << value;
  }
}

TEST_F(PrivateProfile, WritesChangeOnlyTheirLines) {
  Put("; header\r\n"
      "[A]\r\n"
      "  key = old  \r\n"
      "other=1\r\n"
      "\r\n"
      "; about B\r\n"
      "[B]\r\n"
      "x=y");
  // The indent and the spaces around the equals sign stay; the new value is trimmed and the old
  // trailing spaces go.
  Profile::WriteString(u"a", u"KEY", u"  new value ", file_);  // replaces, keeps layout
  // The new line goes directly after "other=1", so the blank line and the comment about B stay
  // with the next section.
  Profile::WriteString(u"A", u"added", u"2", file_);           // after the last entry of A
  // "x=y" has no line end, so one must be added first, or the new key would run into its value. CR
  // LF is used because the file breaks its lines that way.
  Profile::WriteString(u"B", u"z", u"3", file_);               // the last line gets an end
  Profile::WriteString(u"C", u"c", u"", file_);                // a new section at the end
  EXPECT_EQ(Get(),
            "; header\r\n"
            "[A]\r\n"
            "  key = new value\r\n"
            "other=1\r\n"
            "added=2\r\n"
            "\r\n"
            "; about B\r\n"
            "[B]\r\n"
            "x=y\r\n"
            "z=3\r\n"
            "\r\n"
            "[C]\r\n"
            "c=\r\n");
  // Names match without regard to case, so this replaces the empty value and the read with swapped
  // case finds it.
  Profile::WriteString(u"C", u"c", u"again", file_);
  EXPECT_EQ(Profile::GetString(u"c", u"C", u"", file_), u"again");
}

TEST_F(PrivateProfile, LoneCarriageReturnIsText) {
  // In a file that breaks its lines at LF, a CR alone belongs to the line's text: the
  // value keeps it, and lines written later end in LF.
  Put("[S]\nk=x\ry\nj=2\n");
  EXPECT_EQ(Profile::GetString(u"S", u"k", u"", file_), u"x\ry");
  // The new line has to follow the LF ending of the file; the CR inside the value must not be
  // taken for the file's line break.
  Profile::WriteString(u"S", u"added", u"1", file_);
  EXPECT_EQ(Get(), "[S]\nk=x\ry\nj=2\nadded=1\n");

  // A file without any LF keeps CR as its line break.
  Put("[S]\rk=v\r");
  EXPECT_EQ(Profile::GetString(u"S", u"k", u"", file_), u"v");
  Profile::WriteString(u"S", u"added", u"1", file_);
  EXPECT_EQ(Get(), "[S]\rk=v\radded=1\r");
}

TEST_F(PrivateProfile, WriteCreatesTheFile) {
  Profile::WriteString(u"Window", u"Width", u"640", file_);
  // A new file starts directly with the header, without the blank line that separates a section
  // added to existing text.
  EXPECT_EQ(Get(), "[Window]\nWidth=640\n");
  // Writing creates a missing file but not a missing directory.
  EXPECT_THROW(Profile::WriteString(u"a", u"b", u"c", Path("no/dir.ini")),
               DirectoryNotFoundException);
}

TEST_F(PrivateProfile, DeletesKeysAndSections) {
  Put("[A]\n"
      "k=1\n"
      "keep=2\n"
      "K=3\n"
      "\n"
      "; about B\n"
      "[B]\n"
      "b=1\n"
      "; about C\n"
      "[C]\n"
      "c=1\n"
      "[b]\n"
      "b2=2\n");
  Profile::DeleteKey(u"a", u"k", file_);  // every occurrence
  EXPECT_EQ(Profile::GetString(u"A", u"K", u"gone", file_), u"gone");
  // A comment directly above a header goes with that header. Hence "; about B" is removed, while
  // "; about C" stays although it stands between the two B blocks.
  Profile::DeleteSection(u"B", file_);  // both blocks, its comment, not C's
  EXPECT_EQ(Get(),
            "[A]\n"
            "keep=2\n"
            "\n"
            "; about C\n"
            "[C]\n"
            "c=1\n");
  const std::string before = Get();
  // Deleting something that is not there must leave the bytes unchanged.
  Profile::DeleteKey(u"A", u"missing", file_);
  Profile::DeleteSection(u"Missing", file_);
  EXPECT_EQ(Get(), before);
  // The blank line before the comment goes too, so the file ends cleanly after "keep=2".
  Profile::DeleteSection(u"C", file_);
  EXPECT_EQ(Get(), "[A]\nkeep=2\n");
}

TEST_F(PrivateProfile, KeepsEncodingAndForeignBytes) {
  // UTF-8 with a byte-order mark and a malformed byte on a line that is not touched.
  Put("\xEF\xBB\xBF[S]\nbad=\xFF\xFE raw\nk=v\n");
  Profile::WriteString(u"S", u"k", u"Grüße", file_);
  // The literal is split before the "e" because a hex escape takes in every hex digit that follows
  // it.
  EXPECT_EQ(Get(), "\xEF\xBB\xBF[S]\nbad=\xFF\xFE raw\nk=Gr\xC3\xBC\xC3\x9F" "e\n");

  // UTF-16 little-endian with its byte-order mark.
  const std::u16string text = u"[S]\r\nk=v\r\n";
  std::string bytes = "\xFF\xFE";
  // Each code unit is stored low byte first, as little-endian order requires.
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Put(bytes);
  EXPECT_EQ(Profile::GetString(u"s", u"K", u"", file_), u"v");
  Profile::WriteString(u"S", u"n", u"\u00e9", file_);
  const std::string written = Get();
  ASSERT_EQ(written.substr(0, 2), "\xFF\xFE");
  // The original takes 2 + 10 * 2 = 22 bytes, so this looks only at what was appended: five code
  // units, or 10 bytes. The explicit length is needed because the literal contains zero bytes.
  EXPECT_EQ(written.substr(bytes.size()), std::string("n\0=\0\xE9\0\r\0\n\0", 10));
  EXPECT_EQ(Profile::GetString(u"S", u"n", u"", file_), u"\u00e9");
}

TEST_F(PrivateProfile, RefusesNamesThatWouldForgeLines) {
  Put("[S]\nk=v\n");
  // Each case would come back as something else if it were written. A line break could start a new
  // header or entry, "a=b" would be split at its equals sign, and a key starting with ";", "#" or
  // "[" would be read as a comment or header. The view of "a\0b" needs its length 3, or it would
  // end at the zero.
  struct Case {
    std::u16string_view section, key, value;
  } cases[] = {
      {u"S\n[T]", u"k", u"v"}, {u"S", u"k\r", u"v"},          {u"S", u"k", u"v\nx=1"},
      {u"S", u"k", u"v\r"},    {u"S", std::u16string_view(u"a\0b", 3), u"v"},
      {u"S]", u"k", u"v"},     {u"S", u"a=b", u"v"},          {u"S", u"  ", u"v"},
      {u"S", u";k", u"v"},     {u"S", u"#k", u"v"},           {u"S", u"[k", u"v"},
  };
  for (const Case& c : cases)
    EXPECT_THROW(Profile::WriteString(c.section, c.key, c.value, file_), ArgumentException)
        << ToUtf8(c.section) << "/" << ToUtf8(c.key) << "/" << ToUtf8(c.value);
  // Reading and deleting check names as well, although they would add no line.
  EXPECT_THROW(Profile::GetString(u"S\n", u"k", u"", file_), ArgumentException);
  EXPECT_THROW(Profile::DeleteKey(u"S", u"k\n", file_), ArgumentException);
  EXPECT_THROW(Profile::DeleteSection(u"S\r", file_), ArgumentException);
  EXPECT_THROW(Profile::GetSectionNames(u""), ArgumentException);
  EXPECT_EQ(Get(), "[S]\nk=v\n");
}

TEST_F(PrivateProfile, ConcurrentThreadsLoseNoWrite) {
  constexpr int Count = 100;
  // Each call changes one key in a file that both threads share. If two calls overlapped between
  // reading and writing back, the later one would erase the other's key.
  auto writer = [&](std::u16string_view prefix) {
    for (int i = 0; i < Count; ++i)
      Profile::WriteString(u"S", std::u16string(prefix) + ToText(i), ToText(i), file_);
  };
  std::thread first(writer, u"a");
  std::thread second(writer, u"b");
  first.join();
  second.join();
  for (int i = 0; i < Count; ++i) {
    // The default of -1 differs from every i, so a lost key cannot pass for a stored value.
    EXPECT_EQ(Profile::GetInt(u"S", u"a" + ToText(i), -1, file_), i);
    EXPECT_EQ(Profile::GetInt(u"S", u"b" + ToText(i), -1, file_), i);
  }
  EXPECT_EQ(Entries().size(), 1u);  // no temporary file left behind
}

TEST_F(PrivateProfile, ConcurrentProcessesLoseNoWrite) {
  constexpr int Count = 100;
  auto writer = [&](std::u16string_view prefix) {
    for (int i = 0; i < Count; ++i)
      Profile::WriteString(i % 2 == 0 ? u"Even" : u"Odd", std::u16string(prefix) + ToText(i),
                           ToText(i), file_);
  };
  // Locking between threads of one process would not help here, since the child has its own copy
  // of memory. Both sides must be kept apart across processes.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has to leave through _exit on both paths. Returning from the test would run the
    // fixture's teardown and delete the directory the parent is still using. An exception becomes
    // status 1, which the parent checks.
    try {
      writer(u"child");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  writer(u"parent");
  int status = 0;
  // Waiting first makes sure that the child's writes are finished before the results are read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < Count; ++i) {
    const std::u16string section = i % 2 == 0 ? u"Even" : u"Odd";
    EXPECT_EQ(Profile::GetInt(section, u"child" + ToText(i), -1, file_), i);
    EXPECT_EQ(Profile::GetInt(section, u"parent" + ToText(i), -1, file_), i);
  }
  // The order is fixed although the processes race: whichever writes first starts with i = 0, so
  // Even is created before Odd.
  EXPECT_EQ(Profile::GetSectionNames(file_), Listing({u"Even", u"Odd"}));
}

}  // namespace
