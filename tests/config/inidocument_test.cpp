#include <calvaron/config/inidocument.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Calvaron::Framework;

class IniDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { IniSettings::Reset(); }
  void TearDown() override {
    IniSettings::Reset();
    if (!directory_.empty()) {
      std::error_code ignored;
      fs::remove_all(directory_, ignored);
    }
  }
  std::u16string PathOf(const char* name) {
    if (directory_.empty()) {
      std::random_device random;
      directory_ = fs::temp_directory_path() /
                   ("calvaron-inidoc-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
      fs::create_directory(directory_);
    }
    return FromUtf8((directory_ / name).string());
  }
  fs::path directory_;
};

std::u16string RoundTrip(std::u16string_view text) { return IniDocument::Parse(text)->Text(); }

TEST_F(IniDocumentTest, WritesBackWhatItRead) {
  EXPECT_EQ(RoundTrip(u"[a]\nk=v\n"), u"[a]\nk=v\n");
  EXPECT_EQ(RoundTrip(u"[a]\r\nk=v\r\n"), u"[a]\r\nk=v\r\n");
  EXPECT_EQ(RoundTrip(u"; x  \n[a]   \n  k  =  v  \n"), u"; x\n[a]   \n  k  =  v\n");
}

// The end of a text: blank lines before the final line break are lines of the text, and
// a text without a final line break is written back without one. Each case is read with
// and without GroupElements, and through Parse and through a reader; the result must
// read back to itself.
TEST_F(IniDocumentTest, KeepsTheEndOfTheText) {
  struct Case {
    const char16_t* text;
    const char16_t* written;  // null: the text itself
    bool finalNewLine;
  };
  const Case cases[] = {
      {u"k=1", nullptr, false},
      {u"k=1\n", nullptr, true},
      {u"k=1\n\n", nullptr, true},
      {u"k=1\n\n\n", nullptr, true},
      {u"k=1\n\n\n\n", nullptr, true},
      {u"[a]\nk=1\n\n; end", nullptr, false},
      {u"k=1\n \t\n  ", u"k=1\n\n", true},  // white space at line ends is not kept
      {u"k=1  ", u"k=1", false},
      {u"\n", nullptr, true},
      {u"\n\n\n", nullptr, true},
      {u"  \n\t", u"\n", true},
      {u"", nullptr, true},
      {u"  ", u"", true},
      {u"[a]\r\nk=1", nullptr, false},
      {u"[a]\r\nk=1\r\n", nullptr, true},
      {u"[a]\r\nk=1\r\n\r\n", nullptr, true},
      {u"[a]\r\nk=1\r\n\r\n\r\n\r\n", nullptr, true},
      {u"\r\n\r\n", nullptr, true},
      {u"k=1\r\r", nullptr, true},
      {u"k=1\r", nullptr, true},
  };
  for (const bool group : {true, false}) {
    IniSettings::SetGroupElements(group);
    for (const auto& c : cases) {
      const std::u16string expected = c.written ? c.written : c.text;
      SCOPED_TRACE(ToUtf8(c.text) + (group ? " (grouped)" : " (not grouped)"));
      const auto parsed = IniDocument::Parse(c.text);
      EXPECT_EQ(parsed->Text(), expected);
      EXPECT_EQ(parsed->FinalNewLine(), c.finalNewLine);
      IniReader reader(std::make_shared<IO::StringReader>(c.text));
      EXPECT_EQ(IniDocument::FromReader(reader)->Text(), expected);
      EXPECT_EQ(RoundTrip(expected), expected);
    }
  }
}

TEST_F(IniDocumentTest, EditsKeepTheEndOfTheText) {
  auto doc = IniDocument::Parse(u"[s]\r\nk=1");
  (*doc)[u"s"]->SetValue(u"j", u"2");
  EXPECT_EQ(doc->Text(), u"[s]\r\nk=1\r\nj=2");
  (*doc)[u"t"]->SetValue(u"x", u"3");
  EXPECT_EQ(doc->Text(), u"[s]\r\nk=1\r\nj=2\r\n[t]\r\nx=3");
  doc->SetFinalNewLine(true);
  EXPECT_EQ(doc->Text(), u"[s]\r\nk=1\r\nj=2\r\n[t]\r\nx=3\r\n");

  // Blank lines at the end stay where they are when a section is added after them.
  doc = IniDocument::Parse(u"[s]\nk=1\n\n");
  (*doc)[u"t"]->SetValue(u"x", u"3");
  EXPECT_EQ(doc->Text(), u"[s]\nk=1\n\n[t]\nx=3\n");

  // A line the settings leave out is not the last line written.
  IniSettings::SetAllowEmptyValues(false);
  EXPECT_EQ(RoundTrip(u"k=1\nempty="), u"k=1");

  // FromElements drops only the empty line after the final line break, and a list of
  // elements of its own ends with a line break.
  EXPECT_EQ(IniDocument::FromElements(IniReader::ParseText(u"k=1\n\n\n"))->Text(), u"k=1\n\n\n");
  EXPECT_EQ(IniDocument::FromElements({IniKeyValue::Create(u"k", u"1")})->Text(), u"k=1\n");
  EXPECT_TRUE(IniDocument::FromElements({})->Text().empty());
}

TEST_F(IniDocumentTest, NamelessSection) {
  auto doc = IniDocument::Parse(u"; top\n\nk=1\n[s]\nx=2\n");
  EXPECT_EQ(doc->GetSectionNames(), (std::vector<std::u16string>{u"", u"s"}));
  const auto nameless = doc->FindSection(u"");
  EXPECT_EQ(nameless->GetValue(u"k"), u"1");
  nameless->SetValue(u"k2", u"3");
  EXPECT_EQ(doc->Text(), u"; top\n\nk=1\nk2=3\n[s]\nx=2\n");

  // It is renamed like any other section, and its line is still not written.
  nameless->SetName(u"x");
  EXPECT_EQ(doc->GetSectionNames(), (std::vector<std::u16string>{u"x", u"s"}));
  EXPECT_EQ(doc->FindSection(u"x"), nameless);
  EXPECT_TRUE(nameless->IsNameless());
  // Its inline comment follows the rules of every section line, and is not written.
  nameless->SetInlineComment(u"keys before the first section");
  EXPECT_EQ(nameless->InlineComment(), u"keys before the first section");
  EXPECT_EQ(doc->Text(), u"; top\n\nk=1\nk2=3\n[s]\nx=2\n");
  IniSettings::SetAllowInlineComments(false);
  EXPECT_THROW(nameless->SetInlineComment(u"c"), NotSupportedException);
  EXPECT_THROW(doc->FindSection(u"s")->SetInlineComment(u"c"), NotSupportedException);

  // Whatever the section template, keys before the first section line are read.
  IniSettings::Reset();
  IniSettings::SetSectionTemplate(u"$]");
  EXPECT_EQ(IniDocument::Parse(u"k=1\n")->GetSectionNames(), (std::vector<std::u16string>{u""}));
}

// A key, value or comment whose line would read back as another kind of line, or with
// another key or name, is refused like a line break, and nothing changes.
TEST_F(IniDocumentTest, EditsThatWouldForgeLinesAreRefused) {
  const std::u16string text = u"[s]\nk=v\n[k=1\n";
  auto doc = IniDocument::Parse(text);
  auto s = doc->FindSection(u"s");
  ASSERT_EQ(s->GetValue(u"[k"), u"1");
  EXPECT_THROW(s->SetValue(u"[Evil] ;", u"v"), ArgumentException);  // a section line
  EXPECT_THROW(s->RenameKey(u"k", u"[Evil] ;"), ArgumentException);
  EXPECT_THROW(s->SetValue(u"[k", u"1]"), ArgumentException);  // "[k=1]"
  EXPECT_THROW(s->SetInlineComment(u"[k", u"x]"), ArgumentException);  // "[k=1 ;x]"
  EXPECT_THROW(s->SetValue(u";k", u"v"), ArgumentException);  // a comment line
  EXPECT_THROW(s->SetValue(u"#k", u"v"), ArgumentException);
  EXPECT_THROW(s->SetValue(u"", u"v"), ArgumentException);  // "=v": a text line
  EXPECT_THROW(s->SetValue(u"  ", u"v"), ArgumentException);
  EXPECT_THROW(s->RenameKey(u"k", u"a=b"), ArgumentException);  // would read back as "a"
  EXPECT_THROW(s->SetName(u"s] ;x"), ArgumentException);  // would read back as "s"
  EXPECT_THROW((*doc)[u"t] ;x"], ArgumentException);
  EXPECT_EQ(doc->Text(), text);
  EXPECT_EQ(doc->GetSectionNames(), (std::vector<std::u16string>{u"s"}));
  EXPECT_EQ(s->GetKeys(), (std::vector<std::u16string>{u"k", u"[k"}));

  // What is accepted reads back as it was set.
  s->SetValue(u"[Evil]", u"v");
  s->SetValue(u"path", u"C:\\dir]");
  s->SetInlineComment(u"k", u"see [s] ; or ]");
  (*doc)[u"a;b"]->SetValue(u"x", u"1");
  auto back = IniDocument::Parse(doc->Text());
  EXPECT_EQ(back->GetSectionNames(), (std::vector<std::u16string>{u"s", u"a;b"}));
  EXPECT_EQ(back->FindSection(u"s")->GetValue(u"[Evil]"), u"v");
  EXPECT_EQ(back->FindSection(u"s")->GetValue(u"path"), u"C:\\dir]");
  EXPECT_EQ(back->FindSection(u"s")->GetInlineComment(u"k"), u"see [s] ; or ]");
  EXPECT_EQ(back->FindSection(u"a;b")->GetValue(u"x"), u"1");
}

// A lone CR in a text that breaks its lines with LF or CR LF is a character of its line;
// only a text without LF breaks its lines at CR.
TEST_F(IniDocumentTest, LoneCarriageReturnIsText) {
  const std::u16string texts[] = {u"k=x\ry\n[S]\nj=2\n", u"k=x\ry\r\n[S]\r\nj=2\r\n",
                                  u"; a\rb\n; c\n[S]\nj=2\n"};
  for (const auto& text : texts) {
    SCOPED_TRACE(ToUtf8(text));
    auto doc = IniDocument::Parse(text);
    EXPECT_EQ(doc->Text(), text);
    EXPECT_EQ(doc->GetSectionNames().back(), u"S");
    doc->FindSection(u"S")->SetValue(u"n", u"3");
    const std::u16string lineBreak = text.find(u"\r\n") != std::u16string::npos ? u"\r\n" : u"\n";
    EXPECT_EQ(doc->Text(), text + u"n=3" + lineBreak);
    IniReader reader(std::make_shared<IO::StringReader>(text));
    EXPECT_EQ(IniDocument::FromReader(reader)->Text(), text);
  }
  EXPECT_EQ(IniDocument::Parse(texts[0])->FindSection(u"")->GetValue(u"k"), u"x\ry");

  const std::u16string path = PathOf("cr.ini");
  IO::File::WriteAllBytes(path, std::vector<std::uint8_t>{'k', '=', 'x', '\r', 'y', '\n', '[',
                                                          'S', ']', '\n', 'j', '=', '2', '\n'});
  auto loaded = IniDocument::Load(path);
  EXPECT_EQ(loaded->NewLine(), u"\n");
  loaded->FindSection(u"S")->SetValue(u"j", u"3");
  loaded->Save(path);
  const auto saved = IO::File::ReadAllBytes(path);
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "k=x\ry\n[S]\nj=3\n");

  // A text without LF keeps CR as its line break.
  auto crOnly = IniDocument::Parse(u"k=1\r[S]\rj=2\r");
  EXPECT_EQ(crOnly->NewLine(), u"\r");
  EXPECT_EQ(crOnly->GetSectionNames(), (std::vector<std::u16string>{u"", u"S"}));
  EXPECT_EQ(crOnly->Text(), u"k=1\r[S]\rj=2\r");
}

TEST_F(IniDocumentTest, LookupsAndEdits) {
  auto doc = IniDocument::Parse(u"[Server]\n  host = a ; where\n  port = 80\n\n[Other]\n");
  auto server = doc->FindSection(u"Server");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(doc->FindSection(u"server"), nullptr);  // case-sensitive by default
  IniSettings::SetCaseSensitive(false);
  EXPECT_EQ(doc->FindSection(u"server"), server);
  EXPECT_EQ(server->GetValue(u"PORT"), u"80");
  EXPECT_EQ(server->GetValue(u"missing"), std::nullopt);
  EXPECT_EQ(server->GetValue(u"missing", u"d"), u"d");
  EXPECT_EQ(server->GetInlineComment(u"host"), u" where");

  server->SetValue(u"port", u"8080");
  server->SetValue(u"user", u"ada");  // after the last key line, in its layout
  server->RenameKey(u"host", u"address");
  EXPECT_EQ(server->GetValue(u"address"), u"a");  // the index follows renames
  EXPECT_EQ(server->GetValue(u"host"), std::nullopt);
  EXPECT_EQ(doc->Text(),
            u"[Server]\n  address = a ; where\n  port = 8080\n  user = ada\n\n[Other]\n");
  EXPECT_TRUE(server->DeleteKey(u"port"));
  EXPECT_FALSE(server->DeleteKey(u"port"));
  EXPECT_EQ(server->GetKeys(), (std::vector<std::u16string>{u"address", u"user"}));

  // A section without key lines gets its first key after the section line.
  (*doc)[u"Other"]->SetValue(u"k", u"v");
  EXPECT_EQ(doc->Text(), u"[Server]\n  address = a ; where\n  user = ada\n\n[Other]\n  k = v\n");
  // A missing section is appended in the last section line's layout.
  (*doc)[u"New"]->SetValue(u"n", u"1");
  EXPECT_EQ(doc->GetLastValue(u"New"), u"1");
  EXPECT_TRUE(doc->Text().ends_with(u"[Other]\n  k = v\n[New]\n  n = 1\n"));
  EXPECT_THROW((*doc)[u"bad\nname"], ArgumentException);
  EXPECT_THROW(server->SetValue(u"k", u"v\n[evil]"), ArgumentException);
  EXPECT_THROW(server->SetValue(u"k\r", u"v"), ArgumentException);
}

TEST_F(IniDocumentTest, CommentsAboveLines) {
  auto doc = IniDocument::Parse(u"[s]\n  a=1\n  ; about b\n  b=2\n");
  auto s = doc->FindSection(u"s");
  EXPECT_EQ(s->GetComment(u"b"), u" about b");
  EXPECT_EQ(s->GetComment(u"a"), u"");
  EXPECT_EQ(s->GetComment(u"z"), std::nullopt);
  s->SetComment(u"a", u"about a");
  s->SetComment(u"b", u"");
  s->SetComment(u"z", u"ignored");
  s->SetComment(u"the section");
  s->SetInlineComment(u"inline");
  EXPECT_EQ(doc->Text(), u";the section\n[s] ;inline\n  ;about a\n  a=1\n  b=2\n");
  IniSettings::SetCommentChars({});
  EXPECT_THROW(s->SetComment(u"a", u"x"), NotSupportedException);
}

TEST_F(IniDocumentTest, HeaderAndFooter) {
  auto doc = IniDocument::Parse(u"; head\n[s]\nk=v\n");
  EXPECT_EQ(doc->Header(), u" head");  // SeparateHeader is on
  IniSettings::SetSeparateHeader(false);
  EXPECT_EQ(doc->Header(), u"");
  IniSettings::SetSeparateHeader(true);
  doc->SetHeader(u"");
  EXPECT_EQ(doc->Text(), u"[s]\nk=v\n");
  doc->SetHeader(u"new head");
  doc->SetFooter(u"the end");
  EXPECT_EQ(doc->Text(), u";new head\n\n[s]\nk=v\n\n;the end\n");
  EXPECT_EQ(doc->Footer(), u"the end");
  doc->SetFooter(u"");
  EXPECT_EQ(doc->Text(), u";new head\n\n[s]\nk=v\n");
}

TEST_F(IniDocumentTest, DeleteSection) {
  auto doc = IniDocument::Parse(u"[a]\nx=1\n; about b\n[b]\ny=2\n\n[c]\nz=3\n");
  auto b = doc->FindSection(u"b");
  EXPECT_TRUE(doc->DeleteSection(u"b"));
  EXPECT_FALSE(doc->DeleteSection(u"b"));
  EXPECT_EQ(doc->Text(), u"[a]\nx=1\n; about b\n[c]\nz=3\n");
  EXPECT_THROW(b->SetValue(u"k", u"v"), ObjectDisposedException);
  EXPECT_TRUE(doc->DeleteSection(u"c"));
  EXPECT_EQ(doc->Text(), u"[a]\nx=1\n; about b\n");
}

// Deleting keeps the section index up to date instead of dropping it (it was rebuilt
// for the next lookup: 1,000 deletes in 100,000 sections took 24 s). The next section
// of a deleted name, with and without case, is found afterwards.
TEST_F(IniDocumentTest, DeleteSectionKeepsTheIndex) {
  std::u16string text = u"[dup]\na=1\n[DUP]\nb=2\n[dup]\nc=3\n";
  for (int s = 0; s < 10000; ++s) text += u"[s" + ToText(s) + u"]\nk=" + ToText(s) + u"\n";
  auto doc = IniDocument::Parse(text);
  ASSERT_NE(doc->FindSection(u"s0"), nullptr);
  const std::uint64_t builds = Detail::IniSectionIndexBuilds();
  for (int s = 0; s < 10000; s += 10) {
    ASSERT_TRUE(doc->DeleteSection(u"s" + ToText(s)));
    ASSERT_EQ(doc->FindSection(u"s" + ToText(s)), nullptr);
    ASSERT_EQ(doc->FindSection(u"s" + ToText(s + 1))->GetValue(u"k"), ToText(s + 1));
  }
  EXPECT_EQ(Detail::IniSectionIndexBuilds(), builds);
  EXPECT_EQ(doc->Sections().size(), 3u + 9000u);

  IniSettings::SetCaseSensitive(false);
  EXPECT_TRUE(doc->DeleteSection(u"dup"));  // the first, found ignoring case
  EXPECT_EQ(doc->FindSection(u"dup")->GetValue(u"b"), u"2");
  IniSettings::SetCaseSensitive(true);
  EXPECT_EQ(doc->FindSection(u"dup")->GetValue(u"c"), u"3");
  EXPECT_TRUE(doc->DeleteSection(u"dup"));
  EXPECT_EQ(doc->FindSection(u"dup"), nullptr);
  EXPECT_EQ(doc->FindSection(u"DUP")->GetValue(u"b"), u"2");
  IniSettings::SetCaseSensitive(false);
  EXPECT_EQ(doc->FindSection(u"dup")->GetValue(u"b"), u"2");
  EXPECT_TRUE(doc->DeleteSection(u"Dup"));
  EXPECT_EQ(doc->FindSection(u"dup"), nullptr);
  EXPECT_EQ(Detail::IniSectionIndexBuilds(), builds);
  EXPECT_TRUE(doc->Text().starts_with(u"[s1]\nk=1\n"));
}

// The same for keys: deleting a key line keeps the section's key index.
TEST_F(IniDocumentTest, DeleteKeyKeepsTheIndex) {
  std::u16string text = u"[s]\ndup=1\nDUP=2\ndup=3\n";
  for (int k = 0; k < 10000; ++k) text += u"k" + ToText(k) + u"=" + ToText(k) + u"\n";
  auto doc = IniDocument::Parse(text);
  auto section = doc->FindSection(u"s");
  ASSERT_EQ(section->GetValue(u"k0"), u"0");
  const std::uint64_t builds = Detail::IniKeyIndexBuilds();
  for (int k = 0; k < 10000; k += 10) {
    ASSERT_TRUE(section->DeleteKey(u"k" + ToText(k)));
    ASSERT_FALSE(section->GetValue(u"k" + ToText(k)).has_value());
    ASSERT_EQ(section->GetValue(u"k" + ToText(k + 1)), ToText(k + 1));
  }
  section->SetValue(u"new", u"n");
  EXPECT_EQ(section->GetValue(u"new"), u"n");
  IniSettings::SetCaseSensitive(false);
  EXPECT_TRUE(section->DeleteKey(u"DUP"));  // the first, found ignoring case
  EXPECT_EQ(section->GetValue(u"dup"), u"2");
  IniSettings::SetCaseSensitive(true);
  EXPECT_EQ(section->GetValue(u"dup"), u"3");
  EXPECT_EQ(Detail::IniKeyIndexBuilds(), builds);
  EXPECT_EQ(section->GetKeys().size(), 3u + 9000u);
}

// Merging is one pass over the document (it compared every pair of sections and
// searched the line list for every moved line: 100,000 sections took 30 to 57 s).
TEST_F(IniDocumentTest, MergeDuplicateSectionsOfALargeDocument) {
  constexpr int Names = 10000;
  std::u16string text;
  for (int copy = 0; copy < 3; ++copy)
    for (int s = 0; s < Names; ++s)
      text += u"[s" + ToText(s) + u"]\nk" + ToText(copy) + u"=" + ToText(s) + u"\n\n";
  auto doc = IniDocument::Parse(text);
  doc->MergeDuplicateSections();
  ASSERT_EQ(doc->Sections().size(), static_cast<std::size_t>(Names));
  EXPECT_EQ(doc->Elements().size(), static_cast<std::size_t>(Names) * 5);
  for (const int s : {0, 1234, Names - 1}) {
    const auto section = doc->FindSection(u"s" + ToText(s));
    EXPECT_EQ(section->GetKeys(), (std::vector<std::u16string>{u"k2", u"k1", u"k0"}));
    EXPECT_EQ(section->GetValue(u"k1"), ToText(s));
  }
  EXPECT_TRUE(doc->Text().starts_with(u"[s0]\nk2=0\nk1=0\nk0=0\n\n[s1]\n"));
}

TEST_F(IniDocumentTest, MergeDuplicateSections) {
  auto doc = IniDocument::Parse(
      u"[a]\n  x=1\n[b]\ny=2\n[a]\nz=3\n; inside\nw=4\n\n; above c\n[c]\n[A]\nq=5\n");
  doc->MergeDuplicateSections();
  EXPECT_EQ(doc->Text(),
            u"[a]\n  z=3\n  ; inside\n  w=4\n  x=1\n[b]\ny=2\n; above c\n[c]\n[A]\nq=5\n");
  EXPECT_EQ(doc->FindSection(u"a")->GetValue(u"w"), u"4");
  EXPECT_EQ(doc->GetSectionNames(), (std::vector<std::u16string>{u"a", u"b", u"c", u"A"}));
  // No element stands in the document twice.
  const auto& elements = doc->Elements();
  for (std::size_t i = 0; i < elements.size(); ++i)
    for (std::size_t j = i + 1; j < elements.size(); ++j) EXPECT_NE(elements[i], elements[j]);
}

// What merging does with several duplicates of one name, the nameless section, blank
// runs and a comment that ends a duplicate, pinned on small documents.
TEST_F(IniDocumentTest, MergeDuplicateSectionsCases) {
  struct Case {
    const char16_t* text;
    const char16_t* merged;
  };
  const Case cases[] = {
      // Later duplicates end up first, each in its own order, ahead of the first's lines.
      {u"[a]\nk1=1\n[a]\nk2=2\nk3=3\n[b]\n[a]\nk4=4\n[a]\n\nk5=5\n",
       u"[a]\nk5=5\nk4=4\nk2=2\nk3=3\nk1=1\n[b]\n"},
      // Without key lines the section line's indentation is used; once a duplicate has
      // brought key lines, the first of them gives it.
      {u"  [s]\n; only a comment\n[s]\n    k=1\n[s]\nj=2\n",
       u"  [s]\n  j=2\n  k=1\n; only a comment\n"},
      // Keys before the first section line and "[]" lines share the empty name.
      {u"k=1\n[x]\n[]\nj=2\n; end\n", u"j=2\nk=1\n[x]\n; end\n"},
      // A comment that ends a duplicate stays where it is; names differing in case are
      // kept apart.
      {u"[a]\nx=1\n[a]\ny=2\n; about b\n[b]\n[A]\nz=3\n[b]\n; last\n",
       u"[a]\ny=2\nx=1\n; about b\n[b]\n[A]\nz=3\n; last\n"},
  };
  for (const Case& c : cases) {
    auto doc = IniDocument::Parse(c.text);
    doc->MergeDuplicateSections();
    EXPECT_EQ(doc->Text(), c.merged) << ToUtf8(c.text);
  }
}

TEST_F(IniDocumentTest, Format) {
  auto doc = IniDocument::Parse(u"  [s]   ;c\n    k   =   v\n  ; about\n    j = w\n");
  doc->Format(true);
  EXPECT_EQ(doc->Text(), u"  [s] ;c\n    k=v\n    ; about\n    j=w\n");
  doc->Format(false);
  EXPECT_EQ(doc->Text(), u"[s] ;c\nk=v\n; about\nj=w\n");
}

// Load decodes and parses the file in blocks of 16 Ki characters; lines, CR LF pairs,
// blank-line runs and grouped comments that cross a block read as in the whole text.
TEST_F(IniDocumentTest, LoadReadsInPiecesAsTheWholeText) {
  std::mt19937 random(8);
  const char16_t* const pieces[] = {u"[s]", u"k = v", u"; note",    u"# other",
                                    u"",    u"  ",    u"text line", u"x=\u00E9\U0001F600"};
  const char16_t* const breaks[] = {u"\n", u"\r\n", u"\r"};
  for (const bool group : {true, false}) {
    for (const IO::Encoding* encoding : {&IO::Encoding::Utf8(), &IO::Encoding::Utf16LE()}) {
      std::u16string text;
      while (text.size() < 200000) {
        text += pieces[random() % 8];
        if (random() % 50 == 0) text += std::u16string(70000, u'w');  // longer than a block
        text += breaks[random() % 3];
      }
      if (random() % 2 == 0) text += u"[end]";
      IniSettings::SetGroupElements(group);
      const std::u16string path = PathOf("pieces.ini");
      const auto preamble = encoding->GetPreamble();
      std::vector<std::uint8_t> bytes(preamble.begin(), preamble.end());
      const auto body = encoding->GetBytes(text);
      bytes.insert(bytes.end(), body.begin(), body.end());
      IO::File::WriteAllBytes(path, bytes);
      const auto loaded = IniDocument::Load(path);
      const auto parsed = IniDocument::Parse(text);
      EXPECT_EQ(loaded->Elements().size(), parsed->Elements().size());
      EXPECT_EQ(loaded->Sections().size(), parsed->Sections().size());
      EXPECT_EQ(loaded->NewLine(), parsed->NewLine());
      EXPECT_EQ(loaded->FinalNewLine(), parsed->FinalNewLine());
      EXPECT_TRUE(loaded->Text() == parsed->Text());
    }
  }
}

// Block edges: a CR LF whose CR ends one block is one line break; a lone CR at either
// side of an edge is text of its line in a file with line feeds, also when the only line
// feed comes blocks later; a file without line feeds breaks at every CR, however long.
TEST_F(IniDocumentTest, LoadFollowsTheLineBreaksOfTheWholeFileAtBlockEdges) {
  constexpr std::size_t Block = 16 * 1024;
  const std::u16string path = PathOf("edges.ini");
  const auto load = [&](const std::u16string& text) {
    IO::File::WriteAllBytes(path, IO::Encoding::Utf8().GetBytes(text));
    const auto loaded = IniDocument::Load(path);
    const auto parsed = IniDocument::Parse(text);
    EXPECT_EQ(loaded->Elements().size(), parsed->Elements().size());
    EXPECT_EQ(loaded->NewLine(), parsed->NewLine());
    EXPECT_EQ(loaded->FinalNewLine(), parsed->FinalNewLine());
    EXPECT_TRUE(loaded->Text() == parsed->Text());
    return loaded;
  };
  for (std::size_t at = Block - 2; at <= Block + 1; ++at) {
    // "[s]\n" and "k=" come before the value; the mark starts at `at`.
    const std::u16string value(at - 6, u'v');
    auto doc = load(u"[s]\nk=" + value + u"\r\nj=w\r\n");
    EXPECT_EQ(doc->FindSection(u"s")->GetValue(u"k"), value) << at;
    EXPECT_EQ(doc->FindSection(u"s")->GetValue(u"j"), u"w") << at;
    doc = load(u"[s]\nk=" + value + u"\rj=w\nx=y");
    EXPECT_EQ(doc->FindSection(u"s")->GetValue(u"k"), value + u"\rj=w") << at;
    EXPECT_FALSE(doc->FindSection(u"s")->GetValue(u"j")) << at;
  }

  std::u16string crOnly = u"[s]\r";
  for (int i = 0; crOnly.size() < 3 * Block; ++i)
    crOnly += u"k" + FromUtf8(std::to_string(i)) + u"=v\r";
  crOnly += u"last=1";
  auto doc = load(crOnly);
  EXPECT_EQ(doc->NewLine(), u"\r");
  EXPECT_EQ(doc->FindSection(u"s")->GetValue(u"k2000"), u"v");
  EXPECT_EQ(doc->FindSection(u"s")->GetValue(u"last"), u"1");
  doc->Save(path);
  const auto saved = IO::File::ReadAllBytes(path);
  EXPECT_TRUE(std::u16string(saved.begin(), saved.end()) == crOnly);

  // One line feed at the end: every CR before it is text.
  doc = load(crOnly + u"\n");
  EXPECT_EQ(doc->NewLine(), u"\n");
  EXPECT_EQ(doc->Sections().size(), 1u);  // the nameless section of the one long line
  EXPECT_FALSE(doc->FindSection(u"s"));
}

TEST_F(IniDocumentTest, LoadAndSaveFiles) {
  const std::u16string path = PathOf("app.ini");
  auto empty = IniDocument::Load(path);  // creates the file
  EXPECT_TRUE(IO::File::Exists(path));
  EXPECT_TRUE(empty->Elements().empty());

  // A byte-order mark and CR LF line ends are kept.
  const std::string bytes = "\xEF\xBB\xBF[s]\r\nk=v\r\n";
  std::ofstream(fs::path(ToUtf8(path)), std::ios::binary) << bytes;
  auto doc = IniDocument::Load(path);
  EXPECT_EQ(doc->NewLine(), u"\r\n");
  (*doc)[u"s"]->SetValue(u"k", u"w");
  doc->Save(path);
  const auto saved = IO::File::ReadAllBytes(path);
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "\xEF\xBB\xBF[s]\r\nk=w\r\n");

  // Without a final line break, and with blank lines at the end, through the file.
  for (const std::string text : {"\xEF\xBB\xBF[s]\r\nk=v", "[s]\nk=v\n\n\n", "\n\n"}) {
    const std::u16string other = PathOf("end.ini");
    std::ofstream(fs::path(ToUtf8(other)), std::ios::binary) << text;
    IniDocument::Load(other)->Save(other);
    const auto back = IO::File::ReadAllBytes(other);
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
  }

  // Every byte-order mark names the encoding, read as a reader of the bytes reads it, and
  // is written back; without one the file is UTF-8 (malformed bytes read as U+FFFD).
  for (const IO::Encoding* encoding :
       {&IO::Encoding::Utf8WithBom(), &IO::Encoding::Utf16LE(), &IO::Encoding::Utf16BE(),
        &IO::Encoding::Utf32LE(), &IO::Encoding::Utf32BE(), &IO::Encoding::Utf8()}) {
    SCOPED_TRACE(ToUtf8(encoding->ToString()));
    const auto preamble = encoding->GetPreamble();
    std::vector<std::uint8_t> content(preamble.begin(), preamble.end());
    const auto text = encoding->GetBytes(u"[s\u00E9]\r\nk=\U0001F600\r\n\r\n; end");
    content.insert(content.end(), text.begin(), text.end());
    const std::u16string file = PathOf("bom.ini");
    IO::File::WriteAllBytes(file, content);
    auto loaded = IniDocument::Load(file);
    EXPECT_TRUE(loaded->GetEncoding().Equals(*encoding));
    IniReader reader(std::make_shared<IO::MemoryStream>(content));
    const auto read = IniDocument::FromReader(reader);
    EXPECT_EQ(loaded->Text(), read->Text());
    EXPECT_TRUE(loaded->GetEncoding().Equals(read->GetEncoding()));
    loaded->Save(file);
    EXPECT_EQ(IO::File::ReadAllBytes(file), content);
  }
  const std::vector<std::uint8_t> malformed{'k', '=', 0xC3, 0x28, 0xFF, 0xFE};
  IO::File::WriteAllBytes(PathOf("bad.ini"), malformed);
  IniReader badReader(std::make_shared<IO::MemoryStream>(malformed));
  EXPECT_EQ(IniDocument::Load(PathOf("bad.ini"))->Text(),
            IniDocument::FromReader(badReader)->Text());

  // A save that cannot happen leaves the file as it was.
  EXPECT_THROW(doc->Save(PathOf("missing-dir/app.ini")), IOException);
  IniWriter writer(path);
  writer.WriteDocument(*doc);
  writer.Close();
  const auto rewritten = IO::File::ReadAllBytes(path);
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()), "[s]\r\nk=w\r\n");
}

}  // namespace
