// Realistic INI files (tests/config/corpus/) and the INI-style files of this machine:
// each must come back unchanged, and single edits must change exactly what they say.
#include <calvaron/config/inidocument.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;

// Compares two results of the same edit: the bytes IniDocument writes after loading and changing a
// copy of a file, and a plain list of the file's lines changed by hand. The parameterised fixture
// prepares both sides from one row of a case table, so a new corpus file needs only a new row. A
// separate test checks the values parsed from two corpus files, and the last one saves copies of
// system files and compares normalized text. The parser's settings are shared static state, so
// they are reset around each test and must be set before a document is loaded.
const fs::path CorpusDirectory = fs::path(__FILE__).parent_path() / "corpus";

// Binary mode keeps CR LF and byte-order marks as they are. A file that cannot be opened gives an
// empty string, which SetUp reports as a missing corpus file and the system file test skips.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A final line break adds no empty element, so "a\n\nb" gives "a", "", "b", while "a\nb" and
// "a\nb\n" both give "a", "b".
std::vector<std::string> SplitLines(const std::string& text, const std::string& newLine) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(newLine, start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + newLine.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Puts a break after the last line too. It therefore undoes SplitLines only for text that ends
// with a line break, and the edit tests need corpus files that do.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& newLine) {
  std::string text;
  for (const auto& line : lines) text += line + newLine;
  return text;
}

// One row drives all the parameterised tests. The char16_t strings are handed to the document; the
// char strings are whole lines as they stand in the file, with indentation and quotes but without
// the line break.
struct CorpusCase {
  const char* file;
  bool quoted;  // read with '"' as the quote character
  const char16_t* section;
  // Must already be in the section, or SetValue would add a line instead of changing one.
  const char16_t* key;
  const char16_t* newValue;
  const char* oldLine;
  const char* newLine;
  const char16_t* addSection;
  // Must not yet be in addSection, or SetValue would change a line where the test expects a new
  // one.
  const char16_t* addKey;
  const char16_t* addValue;
  const char* addAfter;  // the line the new key line follows
  const char* addedLine;
  const char16_t* deleteSection;
  const char* deleteHeader;  // the deleted section's line
};

const CorpusCase Cases[] = {
    {"php.ini", false, u"PHP", u"memory_limit", u"256M", "memory_limit = 128M",
     "memory_limit = 256M", u"Session", u"session.cache_limiter", u"nocache",
     "session.gc_maxlifetime = 1440", "session.cache_limiter = nocache", u"Date", "[Date]"},
    {"desktop-entry.desktop", false, u"Desktop Entry", u"Exec", u"editor --wait %U",
     "Exec=editor %U", "Exec=editor --wait %U", u"Desktop Action new-window", u"Icon",
     u"window-new", "Exec=editor --new-window", "Icon=window-new", u"Desktop Action new-window",
     "[Desktop Action new-window]"},
    {"gitconfig.conf", false, u"user", u"email", u"ada@example.org",
     "\temail = ada@example.invalid", "\temail = ada@example.org", u"alias", u"co", u"checkout",
     "\tlg = log --graph --oneline --decorate", "\tco = checkout", u"remote \"origin\"",
     "[remote \"origin\"]"},
    {"crlf.ini", false, u"Window", u"Width", u"1024", "Width=800", "Width=1024", u"Recent",
     u"File3", u"x.txt", "File2=C:\\Users\\ada\\notes.txt", "File3=x.txt", u"Window", "[Window]"},
    {"quoted.ini", true, u"server", u"port", u"9090", "port = \"8080\"", "port = \"9090\"",
     u"client", u"mode", u"fast", "  timeout = \"30\"", "  mode = \"fast\"", u"server",
     "[server] ; the main server"},
    {"duplicates.ini", false, u"alpha", u"x", u"10", "x=1", "x=10", u"beta", u"m", u"n", "k=v",
     "m=n", u"beta", "[beta]"},
};

class IniCorpus : public ::testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override {
    IniSettings::Reset();
    // Has to come after the reset and before EditAndSave loads the document, because the quote
    // character decides how values are read.
    if (GetParam().quoted) IniSettings::SetQuoteChar(u'"');
    std::random_device random;
    // The process id and a random number keep test processes that run at the same time out of each
    // other's directories.
    directory_ = fs::temp_directory_path() /
                 ("calvaron-inicorpus-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directory(directory_);
    source_ = CorpusDirectory / GetParam().file;
    original_ = ReadBytes(source_);
    // A fatal failure here keeps the test body from running, so no test compares against an empty
    // original.
    ASSERT_FALSE(original_.empty()) << "corpus file missing: " << source_;
    // A single CR LF selects CR LF for the whole file, so a corpus file must use one kind of line
    // break throughout.
    newLine_ = original_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    lines_ = SplitLines(original_, newLine_);
  }
  void TearDown() override {
    IniSettings::Reset();
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  // Loads the corpus file, lets `edit` change the document, saves it and returns the bytes.
  template <class Edit>
  std::string EditAndSave(Edit edit) {
    const fs::path target = directory_ / GetParam().file;
    fs::copy_file(source_, target);
    auto document = IniDocument::Load(FromUtf8(target.string()));
    // A fatal assertion inside `edit` leaves only the lambda; the document is still saved and the
    // test goes on to its comparison.
    edit(*document);
    document->Save(FromUtf8(target.string()));
    return ReadBytes(target);
  }
  // Returns the first line equal to `line` as a whole, indentation included. The iterator points
  // into lines_ and holds only until lines are inserted or erased.
  std::vector<std::string>::iterator Find(const char* line) {
    auto it = std::find(lines_.begin(), lines_.end(), std::string(line));
    EXPECT_NE(it, lines_.end()) << "line not in corpus: " << line;
    return it;
  }

  fs::path directory_;
  fs::path source_;
  std::string original_;
  std::string newLine_;
  // The expected text, taken from the original file; a test applies its edit here by hand and
  // joins the lines again.
  std::vector<std::string> lines_;
};

TEST_P(IniCorpus, LoadAndSaveGiveTheSameBytes) {
  // Compares with original_ itself rather than with rejoined lines, so the presence or absence of
  // a final line break is checked as well.
  EXPECT_EQ(EditAndSave([](IniDocument&) {}), original_);
}

TEST_P(IniCorpus, ChangingOneValueChangesExactlyThatLine) {
  const auto& c = GetParam();
  const auto saved = EditAndSave([&](IniDocument& document) {
    auto section = document.FindSection(c.section);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->GetValue(c.key).has_value());
    section->SetValue(c.key, c.newValue);
  });
  *Find(c.oldLine) = c.newLine;
  EXPECT_EQ(saved, JoinLines(lines_, newLine_));
}

TEST_P(IniCorpus, AddedKeyTakesItsNeighboursLayout) {
  const auto& c = GetParam();
  const auto saved = EditAndSave([&](IniDocument& document) {
    auto section = document.FindSection(c.addSection);
    ASSERT_NE(section, nullptr);
    section->SetValue(c.addKey, c.addValue);
  });
  // insert places the line before its iterator, hence the + 1. For quoted.ini the test sets only
  // mode and fast, yet expects two spaces of indentation, spaces around "=" and quotes, as in the
  // timeout line above it.
  lines_.insert(Find(c.addAfter) + 1, c.addedLine);
  EXPECT_EQ(saved, JoinLines(lines_, newLine_));
}

TEST_P(IniCorpus, DeletingASectionRemovesExactlyItsLines) {
  const auto& c = GetParam();
  const auto saved = EditAndSave([&](IniDocument& document) {
    ASSERT_TRUE(document.DeleteSection(c.deleteSection));
  });
  const auto first = Find(c.deleteHeader);
  // The section runs to the next line that starts with '[' or to the end of the file, so blank
  // lines and comments before the next header go with it. The size check keeps empty lines from
  // being indexed.
  auto last = first + 1;
  while (last != lines_.end() && !(last->size() > 0 && (*last)[0] == '[')) ++last;
  lines_.erase(first, last);
  EXPECT_EQ(saved, JoinLines(lines_, newLine_));
}

INSTANTIATE_TEST_SUITE_P(Files, IniCorpus, ::testing::ValuesIn(Cases),
                         [](const auto& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique: "php.ini" becomes "php_ini".
                           std::string name = param.param.file;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(IniCorpusContent, QuotedAndDuplicateFilesReadAsWritten) {
  IniSettings::Reset();
  IniSettings::SetQuoteChar(u'"');
  auto quoted = IniDocument::Load(FromUtf8((CorpusDirectory / "quoted.ini").string()));
  auto server = quoted->FindSection(u"server");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->InlineComment(), u" the main server");
  EXPECT_EQ(server->GetValue(u"host"), u"example.invalid");
  EXPECT_EQ(server->GetValue(u"motd"), u"Welcome");
  // Text after the closing quote is kept apart from the value, which stays "Welcome".
  EXPECT_EQ(server->FindKey(u"motd")->TextOnTheRight(), u" and more");
  EXPECT_EQ(server->GetValue(u"empty"), u"");
  EXPECT_EQ(quoted->FindSection(u"client")->GetValue(u"retries"), u"3");
  // Drops the quote character before the next file is loaded.
  IniSettings::Reset();

  auto duplicates = IniDocument::Load(FromUtf8((CorpusDirectory / "duplicates.ini").string()));
  EXPECT_EQ(duplicates->FindSection(u"alpha")->GetValue(u"x"), u"1");  // the first wins
  duplicates->MergeDuplicateSections();
  // Merging joins sections but not keys: x is still listed three times.
  EXPECT_EQ(duplicates->FindSection(u"alpha")->GetKeys(),
            (std::vector<std::u16string>{u"z", u"x", u"x", u"x", u"y"}));
  // Names that differ only in case are not merged.
  EXPECT_NE(duplicates->FindSection(u"Alpha"), nullptr);
}

// ---------------------------------------------------------------------------------------
// INI-style files that ship with this machine's packages. Absent directories are skipped.

// The text as the document writes it: lines split at CR LF, LF and CR, white space at
// their ends removed, joined with "\n". The text ends with a line break when its last
// line (the piece after the last line break) is empty once trimmed.
std::u16string Normalized(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  // Runs one step past the last character so that the piece after the last break is stored too.
  // `lines` thus has at least one element, even for empty text, and lines.back() is valid.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n' && text[i] != u'\r') continue;
    lines.push_back(TrimEnd(text.substr(start, i - start)));
    // Steps over the LF of a pair so that it counts as one break: in "a \r\nb" the CR at 2 ends
    // "a", and the next piece starts at 4.
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  const bool finalNewLine = lines.back().empty();
  if (finalNewLine) lines.pop_back();
  std::u16string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += lines[i];
  }
  // "a\n\n" splits into "a", "", ""; dropping the last and joining gives "a\n", and this break
  // restores "a\n\n". Empty text leaves no lines and stays empty.
  if (finalNewLine && !lines.empty()) joined += u'\n';
  return joined;
}

std::vector<fs::path> SystemFiles() {
  struct Source {
    const char* directory;
    std::vector<std::string> extensions;
    int limit;
  } sources[] = {
      {"/usr/lib/systemd/system", {".service", ".socket", ".timer", ".target", ".mount"}, 300},
      {"/usr/lib/systemd", {".conf"}, 50},
      {"/usr/share/applications", {".desktop"}, 300},
      {"/etc", {".conf", ".ini", ".cfg"}, 200},
      {"/etc/systemd", {".conf"}, 50},
      {"/etc/xdg", {".conf", ".ini", ".rc"}, 50},
  };
  std::vector<fs::path> files;
  for (const auto& source : sources) {
    std::error_code error;
    std::vector<fs::path> found;
    // A missing or unreadable directory sets `error` and ends the loop without an exception.
    // Subdirectories are not entered.
    for (fs::directory_iterator it(source.directory, error), end; !error && it != end;
         it.increment(error)) {
      // Kept apart from `error`, so an entry whose status cannot be read is skipped without ending
      // the directory.
      std::error_code statusError;
      if (!it->is_regular_file(statusError)) continue;
      const auto extension = it->path().extension().string();
      if (std::find(source.extensions.begin(), source.extensions.end(), extension) !=
          source.extensions.end())
        found.push_back(it->path());
    }
    // Directory order is unspecified; sorting before the cut makes the limit pick the same files
    // on each run.
    std::sort(found.begin(), found.end());
    if (found.size() > static_cast<std::size_t>(source.limit)) found.resize(source.limit);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Read without grouping, where every line is its own element and is written as it was
// read (grouped comment lines are rewritten with the first line's comment string and
// without indentation).
TEST(IniSystemFiles, LoadAndSaveBackUnchanged) {
  IniSettings::Reset();
  IniSettings::SetGroupElements(false);
  std::random_device random;
  const fs::path directory = fs::temp_directory_path() /
                             ("calvaron-inisystem-" + std::to_string(::getpid()) + "-" +
                              std::to_string(random()));
  fs::create_directory(directory);
  int checked = 0;
  for (const auto& file : SystemFiles()) {
    const std::string bytes = ReadBytes(file);
    if (bytes.empty() || bytes.size() > 4 * 1024 * 1024) continue;
    // Only text that is valid UTF-8 without NUL characters round-trips byte for byte.
    const std::u16string text = FromUtf8(bytes);
    // Malformed bytes do not survive decoding and encoding again, so a difference shows them.
    if (ToUtf8(text) != bytes || bytes.find('\0') != std::string::npos) continue;
    const fs::path copy = directory / "copy.ini";
    // The copies share one name, so each replaces the one before.
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    std::shared_ptr<IniDocument> document;
    try {
      document = IniDocument::Load(FromUtf8(copy.string()));
    } catch (const IOException&) {
      continue;  // unreadable here
    }
    document->SetNewLine(u"\n");
    document->Save(FromUtf8(copy.string()));
    const std::string saved = ReadBytes(copy);
    std::u16string savedText = FromUtf8(saved);
    // The mark is a single UTF-16 unit, removed on both sides so that only the text is compared.
    if (savedText.starts_with(u"\uFEFF")) savedText.erase(0, 1);
    std::u16string expected = text;
    if (expected.starts_with(u"\uFEFF")) expected.erase(0, 1);
    EXPECT_EQ(Normalized(savedText), Normalized(expected)) << file;
    // Saving what was saved changes nothing more.
    auto again = IniDocument::Load(FromUtf8(copy.string()));
    again->Save(FromUtf8(copy.string()));
    // Exact bytes this time: the first save has already settled line breaks and trailing white
    // space.
    EXPECT_EQ(ReadBytes(copy), saved) << file;
    ++checked;
  }
  IniSettings::Reset();
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  // GTEST_SKIP returns from the test, so the reset and the clean-up have to come first.
  if (checked == 0) GTEST_SKIP() << "no INI-style system files on this machine";
  RecordProperty("files", checked);
}

}  // namespace
