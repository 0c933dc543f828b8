/*
 * Checks that CommentedIniFile parses INI text into ordered sections plus a separate comment map,
 * and writes both back in one normalised form. The stream tests pass text through ReadText and
 * SavedText and compare exact strings, so order and layout count as much as the values. The
 * delimiter, section marks and comment marks are static and therefore shared by all instances,
 * which is why the test that changes them uses a scope guard to bring the defaults back. The file
 * tests each work in a temporary directory of their own, and the last test saves one instance from
 * two threads.
 */
#include <calvaron/config/commentedinifile.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;
using IO::MemoryStream;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

CommentedIniFile ReadText(std::string_view text) {
  MemoryStream stream(Bytes(text));
  return CommentedIniFile(stream);
}

std::string SavedText(const CommentedIniFile& ini) {
  MemoryStream stream;
  ini.Save(stream);
  const std::vector<std::uint8_t> bytes = stream.ToArray();
  return {bytes.begin(), bytes.end()};
}

std::u16string CommentOf(const CommentedIniFile& ini, std::u16string_view key) {
  const auto found = ini.Comments().find(key);
  return found == ini.Comments().end() ? u"<none>" : found->second;
}

TEST(CommentedIniFile, ReadsSectionsKeysAndComments) {
  // LF, CR LF and lone CR are mixed on purpose. The orphan line, the line without a key and the
  // line without a delimiter are dropped, and the bare ";" does not clear the comment read before
  // it. The second [Main] reopens the first one: "last wins" replaces "Alpha Beta", while name
  // keeps its first position and its comment.
  const CommentedIniFile ini = ReadText(
      "orphan=before any section\n"
      "; first comment\n"
      "# second comment wins\n"
      ";\n"
      "  [ Main ]  \n"
      "; about name\n"
      "  name  =  Alpha Beta  \n"
      "=no key\n"
      "no delimiter\n"
      "empty=\n"
      "[Other]\r\n"
      "x=1\r\n"
      "[Main]\r"
      "name=last wins\r"
      "late = 2\n"
      "; trailing comment\n");
  ASSERT_EQ(ini.Sections().size(), 2u);
  const auto& main = ini.Sections().at(u"Main");
  ASSERT_EQ(main.size(), 3u);
  auto it = main.begin();
  EXPECT_EQ(it->first, u"name");
  EXPECT_EQ(it->second, u"last wins");
  ++it;
  EXPECT_EQ(it->first, u"empty");  // an empty value is kept, so it survives a save
  EXPECT_EQ(it->second, u"");
  ++it;
  EXPECT_EQ(it->first, u"late");
  EXPECT_EQ(it->second, u"2");
  EXPECT_EQ(ini.Sections().begin()->first, u"Main");  // order of first appearance
  EXPECT_EQ(ini.Sections().at(u"Other").at(u"x"), u"1");

  EXPECT_EQ(CommentOf(ini, u"Main"), u" second comment wins");
  EXPECT_EQ(CommentOf(ini, CommentedIniFile::CommentKey(u"Main", u"name")), u" about name");
  EXPECT_EQ(CommentOf(ini, CommentedIniFile::EndOfFileCommentKey), u" trailing comment");
  // The three are the section, key and end comments; the overridden first comment leaves no entry.
  EXPECT_EQ(ini.Comments().size(), 3u);
}

TEST(CommentedIniFile, WritesNormalisedTextThatReadsBack) {
  CommentedIniFile ini;
  // B is touched before A, and the output must follow that order rather than the alphabet.
  ini.Sections()[u"B"][u"k"] = u"v";
  ini.Sections()[u"A"][u"empty"] = u"";
  // The value holds the delimiter itself. Reading splits at the first one, so "x=1 = one" gives
  // back "1 = one".
  ini.Sections()[u"A"][u"x"] = u"1 = one";
  // Access alone creates the section, which is then saved as a bare section line.
  ini.Sections()[u"Empty"];
  ini.Comments()[u"A"] = u" section A";
  ini.Comments()[CommentedIniFile::CommentKey(u"A", u"x")] = u" about x";
  // A comment whose key does not exist is left out of the output, so only the sections are
  // compared after reading back.
  ini.Comments()[CommentedIniFile::CommentKey(u"A", u"gone")] = u" no such key";
  ini.Comments()[CommentedIniFile::EndOfFileCommentKey] = u" the end";
  const std::string text = SavedText(ini);
  EXPECT_EQ(text,
            "[B]\n"
            "k=v\n"
            "; section A\n"
            "[A]\n"
            "empty=\n"
            "; about x\n"
            "x=1 = one\n"
            "[Empty]\n"
            "; the end\n");
  const CommentedIniFile back = ReadText(text);
  EXPECT_EQ(back.Sections(), ini.Sections());
  EXPECT_EQ(SavedText(back), text);
}

TEST(CommentedIniFile, EmptySectionNameSurvivesWithoutStealingTheEndComment) {
  // Looking up u"" finds the end comment, not the one above the nameless section, and a save drops
  // the latter. The section line is written as "[ ]" so that it still reads as a section.
  const CommentedIniFile ini = ReadText("; above nameless\n[ ]\nk=v\n; end\n");
  EXPECT_EQ(ini.Sections().at(u"").at(u"k"), u"v");
  EXPECT_EQ(CommentOf(ini, u""), u" end");
  EXPECT_EQ(SavedText(ini), "[ ]\nk=v\n; end\n");
}

TEST(CommentedIniFile, StreamsStayOpenAndPositionsCount) {
  MemoryStream input(Bytes("skipped line\n[S]\nk=v\n"));
  // "skipped line" and its line break take 13 bytes, so reading starts exactly at "[S]".
  input.SetPosition(13);
  const CommentedIniFile ini(input);
  EXPECT_EQ(ini.Sections().at(u"S").at(u"k"), u"v");
  EXPECT_NO_THROW(input.SetPosition(0));  // still open

  MemoryStream output;
  // Save has to continue from the current position; rewinding or truncating would lose this
  // prefix.
  output.Write(Bytes("#prefix\n"));
  ini.Save(output);
  output.Write(Bytes("more"));  // still open, and everything reached it
  const std::vector<std::uint8_t> bytes = output.ToArray();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "#prefix\n[S]\nk=v\nmore");
}

TEST(CommentedIniFile, RefusesWhatWouldNotReadBack) {
  // Each row holds one thing that would change meaning when read again, such as a line break that
  // starts a new line, a delimiter inside a key, a blank key, or a key that looks like a comment,
  // even behind a space as in " #k".
  struct Case {
    std::u16string section, key, value, commentKey, comment;
  } cases[] = {
      {u"S\n[T]", u"k", u"v", u"", u""},
      {u"a=b", u"k", u"v", u"", u""},
      {u"S", u"k\r", u"v", u"", u""},
      {u"S", u"a=b", u"v", u"", u""},
      {u"S", u"  ", u"v", u"", u""},
      {u"S", u";k", u"v", u"", u""},
      {u"S", u" #k", u"v", u"", u""},
      {u"S", u"k", u"v\nx=1", u"", u""},
      {u"S", u"k", u"v", u"S", u"line\n[Forged]"},
      {u"S", u"k", u"v", u"", u"end\r\nz=1"},
  };
  for (const Case& c : cases) {
    CommentedIniFile ini;
    // The maps accept these strings without complaint; the refusal comes from Save.
    ini.Sections()[c.section][c.key] = c.value;
    if (!c.comment.empty()) ini.Comments()[c.commentKey] = c.comment;
    MemoryStream stream;
    EXPECT_THROW(ini.Save(stream), ArgumentException)
        << ToUtf8(c.section) << "/" << ToUtf8(c.key) << "/" << ToUtf8(c.value);
    // An empty stream shows that the check is finished before the first byte goes out.
    EXPECT_EQ(stream.Length(), 0);  // nothing written
  }
}

// Sets the static marks for one test and restores the defaults afterwards.
struct CustomMarks {
  CustomMarks() {
    CommentedIniFile::SetDelimiter(u':');
    CommentedIniFile::SetSectionOpen(u'<');
    CommentedIniFile::SetSectionClose(u'>');
    CommentedIniFile::SetCommentMark(u'!');
    CommentedIniFile::SetAlternativeCommentMark(u'%');
  }
  // Runs when the block is left, also through an exception, so later tests find the default marks.
  ~CustomMarks() {
    CommentedIniFile::SetDelimiter(u'=');
    CommentedIniFile::SetSectionOpen(u'[');
    CommentedIniFile::SetSectionClose(u']');
    CommentedIniFile::SetCommentMark(u';');
    CommentedIniFile::SetAlternativeCommentMark(u'#');
  }
};

TEST(CommentedIniFile, StaticMarksGovernReadingAndWriting) {
  {
    const CustomMarks marks;
    // With ':' as delimiter, "k: a=b" gives key k and value "a=b", and "[x]=y:z" is an ordinary
    // key line because '[' no longer opens a section. The comment read with '%' is saved with the
    // main mark '!'.
    const CommentedIniFile ini = ReadText("% about\n<S>\nk: a=b\n[x]=y:z\n");
    EXPECT_EQ(ini.Sections().at(u"S").at(u"k"), u"a=b");
    EXPECT_EQ(ini.Sections().at(u"S").at(u"[x]=y"), u"z");  // only ':' splits
    EXPECT_EQ(CommentOf(ini, u"S"), u" about");
    EXPECT_EQ(SavedText(ini), "! about\n<S>\nk:a=b\n[x]=y:z\n");
  }
  EXPECT_THROW(CommentedIniFile::SetDelimiter(u'\n'), ArgumentException);
  EXPECT_THROW(CommentedIniFile::SetCommentMark(u'\r'), ArgumentException);
  // Holds only if the guard restored '=' and the refused call above left it alone.
  EXPECT_EQ(CommentedIniFile::Delimiter(), u'=');
}

class CommentedIniFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The process id and a random number keep parallel runs out of each other's directories.
    directory_ = fs::temp_directory_path() / ("calvaron-commentedini-" +
                                              std::to_string(::getpid()) + "-" +
                                              std::to_string(random()));
    fs::create_directory(directory_);
  }
  void TearDown() override {
    // The error_code overload does not throw for file system errors, so a failed cleanup does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  std::u16string Path(const std::string& name) const {
    return FromUtf8((directory_ / name).string());
  }
  fs::path directory_;
};

TEST_F(CommentedIniFileOnDisk, ReadsAndReplacesFiles) {
  // The literal is split before "e" because a hex escape takes in every hex digit that follows,
  // and e is one. The temporary stream closes at the end of the statement, so the file is complete
  // before it is read.
  std::ofstream(directory_ / "a.ini", std::ios::binary) << "\xEF\xBB\xBF[S]\nk=Gr\xC3\xBC\xC3\x9F" "e\n";
  CommentedIniFile ini(Path("a.ini"));
  EXPECT_EQ(ini.Sections().at(u"S").at(u"k"), u"Grüße");
  ini.Sections()[u"S"][u"n"] = u"2";
  ini.Save(Path("a.ini"));
  std::ifstream in(directory_ / "a.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "[S]\nk=Gr\xC3\xBC\xC3\x9F" "e\nn=2\n");  // UTF-8 without byte-order mark
  // One entry means that the save left no helper file beside a.ini.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);

  ini.Sections()[u"S"][u"bad\nkey"] = u"v";
  EXPECT_THROW(ini.Save(Path("a.ini")), ArgumentException);
  EXPECT_EQ(CommentedIniFile(Path("a.ini")).Sections().at(u"S").size(), 2u);  // untouched
  // Without this, the last save would fail on the bad key instead of on the missing directory.
  ini.Sections()[u"S"].erase(u"bad\nkey");
  EXPECT_THROW(CommentedIniFile(Path("missing.ini")), FileNotFoundException);
  EXPECT_THROW(ini.Save(Path("no/such/dir.ini")), IOException);
}

TEST(CommentedIniFile, ConcurrentSavesOfOneInstance) {
  CommentedIniFile ini;
  for (int i = 0; i < 50; ++i) ini.Sections()[u"S"][u"k" + ToText(i)] = ToText(i);
  // Computed before the threads start, as the reference for both. Each thread then has its own
  // stream and result string, so the instance is what they share.
  const std::string expected = SavedText(ini);
  std::string first, second;
  std::thread a([&] { first = SavedText(ini); });
  std::thread b([&] { second = SavedText(ini); });
  a.join();
  b.join();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

}  // namespace
