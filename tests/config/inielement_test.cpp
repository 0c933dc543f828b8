#include <calvaron/config/inidocument.h>
#include <calvaron/config/inielement.h>
#include <calvaron/config/inireader.h>
#include <calvaron/config/inisettings.h>
#include <calvaron/config/iniwriter.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textwriter.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Calvaron::Framework;

// Every test starts from, and leaves behind, the initial process-wide settings.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override { IniSettings::Reset(); }
  void TearDown() override { IniSettings::Reset(); }
};

using IniElementTest = IniTest;
using IniSettingsTest = IniTest;
using IniReaderTest = IniTest;
using IniWriterTest = IniTest;

// Constructs the key line directly instead of through IniReader::ParseLine, so tests get an
// IniKeyValue without a cast and without the line being classified first.
std::shared_ptr<IniKeyValue> Key(std::u16string_view line) {
  return std::make_shared<IniKeyValue>(line);
}

// Lines read from a text come back as they were (without white space at the end).
TEST_F(IniElementTest, LinesFormatBackToTheirOwnText) {
  const char16_t* lines[] = {
      u"key=value",
      u"  key  =  two words  ;  a comment",
      u"\tname = value # hash comment",
      u"a.b-c = x=y=z",
      u"..=1",
      u"-=x",
      u"key = ",
      u"k=;",
      u"a= ;x",
      u"Keywords=Text;editor;",
      u"emoji\U0001F600=\U0001F600 value ;\U0001F600",
      u"[section]",
      u"  [ two words ]  ; comment",
      u"[---]",
      u"[]",
      u"[\U0001F600]",
      u"[a;b] ;c",
      u"[a]b] ;c",
      u"[a] x ;c",
      u"[a] #hash",
      u"[a] ;",
      u"; comment",
      u"   # indented comment",
      u"text the parser does not understand",
  };
  for (const char16_t* line : lines) {
    const auto element = IniReader::ParseLine(line);
    // TrimEnd matters for rows such as "key = ", which comes back as "key =". The other rows must
    // match character for character, including the spacing around the operator and before the
    // comment.
    EXPECT_EQ(element->Line(), std::u16string(TrimEnd(line))) << ToUtf8(line);
  }
}

TEST_F(IniElementTest, ClassifiesLines) {
  // After the closing bracket only white space and an inline comment may follow: "[s] text" falls
  // through to Text. Lines that fit no other kind also become Text, so ParseLine does not fail on
  // them.
  struct Case {
    const char16_t* line;
    IniElementKind kind;
  } cases[] = {
      {u"", IniElementKind::BlankLine},
      {u"   \t", IniElementKind::BlankLine},
      {u"; c", IniElementKind::Comment},
      {u"  # c", IniElementKind::Comment},
      {u"[s]", IniElementKind::SectionStart},
      {u"[s] ; written with an inline comment", IniElementKind::SectionStart},
      {u"[s] text", IniElementKind::Text},
      {u"k=v", IniElementKind::KeyValue},
      {u"=v", IniElementKind::Text},  // the operator at the first character
      {u"plain text", IniElementKind::Text},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IniReader::ParseLine(c.line)->Kind(), c.kind) << ToUtf8(c.line);
}

TEST_F(IniElementTest, KeyLineParts) {
  // The first = ends the key, so the second one belongs to the value. White space around key and
  // value is layout, while the space after ; is part of the comment, which is why InlineComment()
  // starts with one.
  auto line = Key(u"  key name  = value = more  ; note");
  EXPECT_EQ(line->Key(), u"key name");
  EXPECT_EQ(line->Value(), u"value = more");
  EXPECT_EQ(line->InlineComment(), u" note");
  EXPECT_EQ(line->InlineCommentChar(), u";");
  EXPECT_EQ(line->Indentation(), u"  ");
  // In a format, ? stands for the key and $ for the value. The white space around them is kept,
  // and the format ends with the comment string, without the comment's text.
  EXPECT_EQ(IniKeyValue::ExtractFormat(u"  key name  = value = more  ; note"), u"  ?  = $  ;");
  // The comment string listed first wins, wherever the other one stands.
  EXPECT_EQ(Key(u"k=a#b;c")->Value(), u"a#b");
}

TEST_F(IniElementTest, ChangedValueKeepsTheLayout) {
  auto line = Key(u"  timeout =  30   ; seconds");
  line->SetValue(u"45");
  EXPECT_EQ(line->Line(), u"  timeout =  45   ; seconds");
  line->SetKey(u"delay");
  EXPECT_EQ(line->Line(), u"  delay =  45   ; seconds");
  line->SetInlineComment(u" ms");
  EXPECT_EQ(line->Line(), u"  delay =  45   ; ms");
  // The comment goes; the line's own comment string stays in its layout.
  line->SetInlineComment(u"");
  EXPECT_EQ(line->Line(), u"  delay =  45   ;");
}

// A value set on "a= ;x" goes before the comment, not into it.
// A key line keeps its parts as places in its text; parts the text does not hold as
// they are (white space at the end of a value, a template without the value, a new
// indentation that eats a value's leading space) are still given back whole.
TEST_F(IniElementTest, KeyLinePartsSurviveEveryEdit) {
  auto line = Key(u"  k = v ; c");
  line->SetValue(u"spaced   ");
  EXPECT_EQ(line->Line(), u"  k = spaced    ; c");
  line->SetInlineComment(u"");
  EXPECT_EQ(line->Value(), u"spaced   ");
  EXPECT_EQ(line->Line(), u"  k = spaced    ;");  // the comment string stays
  EXPECT_EQ(line->InlineCommentChar(), u";");
  line->Format(u"?");
  EXPECT_EQ(line->Line(), u"k");
  EXPECT_EQ(line->Value(), u"spaced   ");
  line->Format();
  line->SetIndentation(u"\t\t");
  EXPECT_EQ(line->Line(), u"\t\tk = spaced    ;");
  EXPECT_EQ(line->Key(), u"k");
  line->SetKey(line->Value());  // a part of the line's own text
  EXPECT_EQ(line->Key(), u"spaced   ");
  EXPECT_EQ(line->Line(), u"\t\tspaced    = spaced    ;");

  // An edit refused because the line would read back as a section line leaves the text
  // and the places of its parts as they were.
  auto forged = Key(u"[k = v ; c");
  EXPECT_THROW(forged->SetInlineComment(u"c]"), ArgumentException);
  EXPECT_THROW(forged->SetKey(u"[x] ;"), ArgumentException);
  EXPECT_THROW(forged->Set(u"[x] ;", u"w"), ArgumentException);
  EXPECT_EQ(forged->Line(), u"[k = v ; c");
  EXPECT_EQ(forged->Key(), u"[k");
  EXPECT_EQ(forged->Value(), u"v");
  EXPECT_EQ(forged->InlineComment(), u" c");
  forged->SetValue(u"w");
  EXPECT_EQ(forged->Line(), u"[k = w ; c");

  auto lead = Key(u"k=v");
  lead->SetValue(u" x");
  lead->Format(u"$=?");
  EXPECT_EQ(lead->Line(), u" x=k");
  lead->SetIndentation(u"");
  EXPECT_EQ(lead->Value(), u" x");
  EXPECT_EQ(lead->Key(), u"k");

  IniSettings::SetQuoteChar(u'"');
  auto quoted = Key(u"q = \"a b\" right");
  EXPECT_EQ(quoted->Value(), u"a b");
  EXPECT_EQ(quoted->TextOnTheRight(), u" right");
  IniSettings::SetAllowTextOnTheRight(false);
  quoted->SetValue(u"c");
  EXPECT_EQ(quoted->Line(), u"q = \"c\"");
  EXPECT_EQ(quoted->TextOnTheRight(), u" right");
  IniSettings::SetAllowTextOnTheRight(true);
  quoted->Format();
  EXPECT_EQ(quoted->Line(), u"q = \"c\" right");
}

// A value set on "a= ;x" goes before the comment, not into it.
TEST_F(IniElementTest, ValueSetBeforeAnInlineCommentOfAnEmptyValue) {
  auto line = Key(u"a= ;x");
  EXPECT_EQ(line->Value(), u"");
  // The space stays in front of the comment string: the result is "a=5 ;x", not "a= 5;x".
  line->SetValue(u"5");
  EXPECT_EQ(line->Line(), u"a=5 ;x");
  EXPECT_EQ(Key(line->Line())->Value(), u"5");
  EXPECT_EQ(Key(line->Line())->InlineComment(), u"x");
}

// Two comment strings in one line: the comment is written once.
TEST_F(IniElementTest, SecondCommentStringDoesNotRepeatTheComment) {
  // The value ends at the first ;, so it is "Text", and "editor;" with its own ; is the comment.
  // Setting the value must leave everything from that first ; onwards alone.
  auto line = Key(u"Keywords=Text;editor;");
  EXPECT_EQ(line->Line(), u"Keywords=Text;editor;");
  line->SetValue(u"Code");
  EXPECT_EQ(line->Line(), u"Keywords=Code;editor;");
}

// A key line made by the library has no comment string of its own: the first one is
// used, so the comment cannot run into the value.
TEST_F(IniElementTest, InlineCommentOnCreatedLinesUsesTheFirstCommentString) {
  auto key = IniKeyValue::Create(u"k", u"v");
  key->SetInlineComment(u"note");
  // The comment string is set off by one space, which is not part of the value: rereading gives
  // "v" and not "v ".
  EXPECT_EQ(key->Line(), u"k=v ;note");
  auto reread = Key(key->Line());
  EXPECT_EQ(reread->Value(), u"v");
  EXPECT_EQ(reread->InlineComment(), u"note");

  auto section = IniSectionStart::Create(u"s");
  section->SetInlineComment(u"about s");
  EXPECT_EQ(section->Line(), u"[s] ;about s");
  // ... and a section line written with an inline comment reads back as a section.
  auto back = IniReader::ParseLine(section->Line());
  // ASSERT stops the test here on a wrong kind, since the static_casts below would then be
  // undefined behaviour.
  ASSERT_EQ(back->Kind(), IniElementKind::SectionStart);
  EXPECT_EQ(static_cast<IniSectionStart&>(*back).SectionName(), u"s");
  EXPECT_EQ(static_cast<IniSectionStart&>(*back).InlineComment(), u"about s");
}

TEST_F(IniElementTest, LineBreaksAreRejected) {
  auto key = Key(u"k=v");
  auto section = IniSectionStart::Create(u"s");
  // A lone \n and a lone \r each count as a line break. The third text would add a section line of
  // its own if it were written into a file.
  for (const char16_t* bad : {u"a\nb", u"a\rb", u"a\r\n[evil]"}) {
    EXPECT_THROW(key->SetValue(bad), ArgumentException);
    EXPECT_THROW(key->SetKey(bad), ArgumentException);
    // The key is valid and the value is not, so both must be checked before either is stored.
    // Otherwise the comparison with "k=v" after the loop would find the key "ok".
    EXPECT_THROW(key->Set(u"ok", bad), ArgumentException);
    EXPECT_THROW(key->SetInlineComment(bad), ArgumentException);
    EXPECT_THROW(section->SetSectionName(bad), ArgumentException);
    EXPECT_THROW(section->SetInlineComment(bad), ArgumentException);
    EXPECT_THROW(IniKeyValue::Create(bad, u"v"), ArgumentException);
    EXPECT_THROW(IniSectionStart::Create(bad), ArgumentException);
    EXPECT_THROW(IniReader::ParseLine(bad), ArgumentException);
    EXPECT_THROW(key->SetIndentation(u" \n "), ArgumentException);
    // Every constructor from a raw line checks (the parser's own path does not need to).
    const std::u16string line = std::u16string(u"[x] k=v ; c") + bad;
    // The braces are needed here: as a statement, IniElement(line); would declare a new variable
    // named line instead of constructing an element from the text.
    EXPECT_THROW(IniElement{line}, ArgumentException);
    EXPECT_THROW(IniSectionStart{line}, ArgumentException);
    EXPECT_THROW(IniKeyValue{line}, ArgumentException);
    EXPECT_THROW(IniComment{u";" + line}, ArgumentException);
    EXPECT_THROW(IniBlankLine{bad}, ArgumentException);
  }
  // With no comment strings configured a comment cannot exist at all, and that error comes before
  // the one about the line break in the same text.
  IniSettings::SetCommentChars({});
  EXPECT_THROW(IniComment(u"; a\nb"), NotSupportedException);  // the first error is reported
  IniSettings::Reset();
  EXPECT_EQ(key->Line(), u"k=v");  // nothing changed
  EXPECT_EQ(section->Line(), u"[s]");
  // Indentation must be white space throughout, so a single other character is refused.
  EXPECT_THROW(key->SetIndentation(u" x"), ArgumentException);
}

// A name, value or comment that would make the line read back as another kind of line,
// or with another name, raises ArgumentException and changes nothing.
TEST_F(IniElementTest, EditsThatWouldForgeLinesAreRefused) {
  auto key = Key(u"[k=v");
  auto section = IniSectionStart::Create(u"s");
  EXPECT_THROW(key->SetValue(u"v]"), ArgumentException);
  EXPECT_THROW(key->SetInlineComment(u"c]"), ArgumentException);
  EXPECT_THROW(key->SetKey(u";k"), ArgumentException);
  EXPECT_THROW(key->Set(u"a=b", u"v"), ArgumentException);
  EXPECT_THROW(IniKeyValue::Create(u"[Evil] ;", u"v"), ArgumentException);
  EXPECT_THROW(IniKeyValue::Create(u"", u"v"), ArgumentException);
  EXPECT_THROW(key->CreateNew(u"#k", u"v"), ArgumentException);
  EXPECT_THROW(section->SetSectionName(u"a] ;b"), ArgumentException);
  EXPECT_THROW(IniSectionStart::Create(u"a] #b"), ArgumentException);
  EXPECT_THROW(section->CreateNew(u"x] ;y"), ArgumentException);
  auto comment = IniComment::Create(u"c");
  EXPECT_THROW(comment->SetCommentChar(u"x"), ArgumentException);
  EXPECT_EQ(key->Line(), u"[k=v");
  EXPECT_EQ(key->Key(), u"[k");
  EXPECT_EQ(section->Line(), u"[s]");
  EXPECT_EQ(comment->Line(), u";c");
  comment->SetCommentChar(u"#");
  EXPECT_EQ(comment->Line(), u"#c");
}

TEST_F(IniElementTest, QuotedValues) {
  IniSettings::SetQuoteChar(u'"');
  auto quoted = Key(u"k = \"a b\" rest ; c");
  EXPECT_EQ(quoted->Value(), u"a b");
  // Text between the closing quote and the comment string is not part of the value. It is kept
  // apart and survives SetValue.
  EXPECT_EQ(quoted->TextOnTheRight(), u" rest");
  EXPECT_EQ(quoted->Line(), u"k = \"a b\" rest ; c");
  quoted->SetValue(u"x");
  EXPECT_EQ(quoted->Line(), u"k = \"x\" rest ; c");

  // A pair of quotes with nothing between them is an empty value, and the quotes are not reported
  // as part of it.
  EXPECT_EQ(Key(u"k=\"\"")->Value(), u"");
  // Quotes do not protect a comment string.
  EXPECT_EQ(Key(u"k=\"a;b\"")->Value(), u"\"a");
  // Unquoted values are written quoted.
  EXPECT_EQ(Key(u"k=plain")->Line(), u"k=\"plain\"");
  // An unbalanced quote is written back as it was read, not doubled.
  auto unbalanced = Key(u"k=\"ab");
  EXPECT_EQ(unbalanced->Value(), u"\"ab");
  EXPECT_EQ(unbalanced->Line(), u"k=\"ab");
  // Setting a value ends the special treatment of the unbalanced quote: the new value gets a quote
  // on both sides.
  unbalanced->SetValue(u"ab");
  EXPECT_EQ(unbalanced->Line(), u"k=\"ab\"");
}

TEST_F(IniElementTest, SectionLineParts) {
  auto section = std::make_shared<IniSectionStart>(u"  [ Two Words ]  ; note");
  EXPECT_EQ(section->SectionName(), u"Two Words");
  EXPECT_EQ(section->InlineComment(), u" note");
  // The name is swapped inside the brackets, while the inner spaces, the indentation and the
  // comment keep their places.
  section->SetSectionName(u"Other");
  EXPECT_EQ(section->Line(), u"  [ Other ]  ; note");
  // Names made only of punctuation keep their place in the layout.
  auto punctuation = std::make_shared<IniSectionStart>(u"[ --- ]");
  EXPECT_EQ(punctuation->SectionName(), u"---");
  punctuation->SetSectionName(u"+++");
  EXPECT_EQ(punctuation->Line(), u"[ +++ ]");
  // A comment string of the line itself is kept.
  EXPECT_EQ(std::make_shared<IniSectionStart>(u"[a] #x")->Line(), u"[a] #x");
  // Trailing white space is text on the right and written back.
  auto trailing = std::make_shared<IniSectionStart>(u"[a]   ");
  EXPECT_EQ(trailing->SectionName(), u"a");
  EXPECT_EQ(trailing->Line(), u"[a]   ");
}

// The first listed comment string that occurs in a section line decides: inside the
// name it is part of the name, and the line has no inline comment.
TEST_F(IniElementTest, SectionNameRunsToTheLastEndMarker) {
  const struct {
    const char16_t* line;
    const char16_t* name;
    const char16_t* comment;
  } cases[] = {
      {u"[a;b] # c]", u"a;b] # c", u""},
      {u"[a#b] # c]", u"a#b] # c", u""},  // "#" decides; its first occurrence is in the name
      {u"[a]b] ;c", u"a]b", u"c"},
      {u"[a] ;c]", u"a", u"c]"},
  };
  for (const auto& c : cases) {
    const auto element = IniReader::ParseLine(c.line);
    ASSERT_EQ(element->Kind(), IniElementKind::SectionStart) << ToUtf8(c.line);
    const auto& section = static_cast<const IniSectionStart&>(*element);
    EXPECT_EQ(section.SectionName(), c.name) << ToUtf8(c.line);
    EXPECT_EQ(section.InlineComment(), c.comment) << ToUtf8(c.line);
    EXPECT_EQ(section.Line(), c.line);
  }
  // A comment string inside the name leaves what follows the name as it is: no section.
  EXPECT_EQ(IniReader::ParseLine(u"[a;b] ;c")->Kind(), IniElementKind::Text);
}

// Text on the right of a section line's end marker survives reformatting.
TEST_F(IniElementTest, TextOnTheRightSurvivesFormatDefault) {
  auto section = std::make_shared<IniSectionStart>(u"  [ a ]   ");
  EXPECT_EQ(section->TextOnTheRight(), u"   ");
  section->FormatDefault();
  EXPECT_EQ(section->Line(), u"[a]   ");
  auto doc = IniDocument::Parse(u"[a]  \nk=v\n");
  doc->Format(false);
  EXPECT_EQ(doc->Text(), u"[a]  \nk=v\n");
  IniSettings::SetAllowTextOnTheRight(false);
  section->FormatDefault();
  EXPECT_EQ(section->Line(), u"[a]");
}

TEST_F(IniElementTest, CommentsAndBlankLines) {
  // A comment line is written as read, but has no indentation of its own: a new text
  // starts it at the margin, and a set indentation holds for every line.
  auto comment = std::make_shared<IniComment>(u"  ; text ");
  EXPECT_EQ(comment->CommentChar(), u";");
  EXPECT_EQ(comment->Comment(), u" text");
  EXPECT_EQ(comment->Line(), u"  ; text");
  EXPECT_EQ(comment->Indentation(), u"");
  comment->SetComment(u"one\r\ntwo");
  EXPECT_EQ(comment->Line(), u";one\n;two");
  comment->SetIndentation(u"  ");
  EXPECT_EQ(comment->Line(), u"  ;one\n  ;two");
  comment->SetComment(u"three\nfour");
  EXPECT_EQ(comment->Line(), u";three\n  ;four");  // lines after the first keep it
  comment->FormatDefault();
  EXPECT_EQ(comment->Line(), u";three\n;four");
  EXPECT_THROW(comment->SetCommentChar(u""), ArgumentException);

  IniBlankLine run(3);
  EXPECT_EQ(run.Amount(), 3);
  EXPECT_EQ(run.Line(), u"\n\n");
  EXPECT_THROW(IniBlankLine(0), ArgumentOutOfRangeException);
  run.SetIndentation(u"");  // line breaks count as leading white space
  EXPECT_EQ(run.Amount(), 1);

  IniSettings::SetCommentChars({});
  EXPECT_THROW(IniComment::Create(u"x"), NotSupportedException);
  EXPECT_EQ(IniReader::ParseLine(u"; not a comment now")->Kind(), IniElementKind::Text);
  EXPECT_THROW(Key(u"k=v")->SetInlineComment(u"c"), NotSupportedException);
}

TEST_F(IniElementTest, CreateNewCopiesTheLayout) {
  auto neighbour = Key(u"\tname   =  value ; note");
  // The neighbour's template and its comment string, without its comment.
  auto created = neighbour->CreateNew(u"other", u"x");
  EXPECT_EQ(created->Line(), u"\tother   =  x ;");
  created->SetInlineComment(u"new");
  EXPECT_EQ(created->Line(), u"\tother   =  x ;new");
  IniSettings::SetAllowInlineComments(false);
  EXPECT_EQ(neighbour->CreateNew(u"other", u"x")->Line(), u"\tother   =  x");
  IniSettings::SetAllowInlineComments(true);
  IniSettings::SetPreserveFormatting(false);
  EXPECT_EQ(neighbour->CreateNew(u"other", u"x")->Line(), u"other=x");
}

TEST_F(IniElementTest, FormatDefault) {
  auto key = Key(u"   k   =   v   ; c");
  key->FormatDefault();
  // Layout white space goes, but the space after ; stays because it belongs to the comment's text.
  EXPECT_EQ(key->Line(), u"k=v ; c");
  auto section = std::make_shared<IniSectionStart>(u"  [ s ]  # c");
  section->FormatDefault();
  // The line's own # is replaced by the default ; here, whereas merely reading and writing "[a]
  // #x" keeps it.
  EXPECT_EQ(section->Line(), u"[s] ; c");
}

TEST_F(IniSettingsTest, ValidatesBeforeChanging) {
  EXPECT_THROW(IniSettings::SetSectionTemplate(u"[$"), ArgumentException);        // no ]
  EXPECT_THROW(IniSettings::SetSectionTemplate(u"[$;]"), ArgumentException);      // ; before ]
  EXPECT_THROW(IniSettings::SetSectionTemplate(u"[$]x"), ArgumentException);
  EXPECT_THROW(IniSettings::SetSectionTemplate(u"[$]\n;"), ArgumentException);
  EXPECT_THROW(IniSettings::SetKeyValueTemplate(u"$=?"), ArgumentException);
  EXPECT_THROW(IniSettings::SetKeyValueTemplate(u"?=;$"), ArgumentException);
  EXPECT_THROW(IniSettings::SetCommentChars({u";", u""}), ArgumentException);
  EXPECT_THROW(IniSettings::SetCommentChars({u"\n"}), ArgumentException);
  EXPECT_THROW(IniSettings::SetEqualityOperator(u""), ArgumentException);
  EXPECT_THROW(IniSettings::SetQuoteChar(u'\n'), ArgumentException);
  EXPECT_THROW(IniSettings::SetTabReplacement(u"x"), ArgumentException);
  // A default-constructed snapshot holds the initial values, so equality shows that none of the
  // rejected calls changed a setting.
  EXPECT_EQ(*IniSettings::Current(), IniSettingsSnapshot());

  IniSettings::SetSectionTemplate(u" [ $ ] ;");
  IniSettings::SetKeyValueTemplate(u"? = $ ;");
  // A template may end with a comment string, but a line created without a comment omits it and
  // the space before it.
  EXPECT_EQ(IniSectionStart::Create(u"s")->Line(), u" [ s ]");
  EXPECT_EQ(IniKeyValue::Create(u"k", u"v")->Line(), u"k = v");
  IniSettings::SetKeyValueTemplate(u"?=$");
  EXPECT_EQ(IniSettings::Flags(), IniFlags::All);
  IniSettings::SetCaseSensitive(false);
  EXPECT_FALSE(IniSettings::CaseSensitive());
  // Switching one flag off must leave the others as they were.
  EXPECT_TRUE(IniSettings::GroupElements());
}

TEST_F(IniSettingsTest, TextFunctions) {
  const std::vector<std::u16string> strings{u";", u"#"};
  EXPECT_EQ(IniSettings::StartsWithAny(u"#x", strings), u"#");
  EXPECT_EQ(IniSettings::StartsWithAny(u"x", strings), std::nullopt);
  // The order of the list decides, not the position in the text: ; is listed first, so its index 3
  // wins over # at index 1.
  EXPECT_EQ(IniSettings::IndexOfAny(u"a#b;c", strings), (IndexMatch{3, u";"}));
  EXPECT_EQ(IniSettings::IndexOfAny(u"abc", strings), IndexMatch{});
  EXPECT_EQ(IniSettings::AnyAt(1, u"a#", strings), u"#");
  // An index beyond the end of the text counts as no match and does not throw.
  EXPECT_EQ(IniSettings::AnyAt(5, u"a#", strings), std::nullopt);
  std::u16string text = u"  x \t";
  // Both Extract functions shorten the string passed to them: "  x \t" loses its front here, then
  // its end, leaving "x".
  EXPECT_EQ(IniSettings::ExtractLeadingWhitespace(text), u"  ");
  EXPECT_EQ(IniSettings::ExtractTrailingWhitespace(text), u" \t");
  EXPECT_EQ(text, u"x");
}

// Setters of different settings running at once both take effect.
TEST_F(IniSettingsTest, ConcurrentSettersDoNotLoseChanges) {
  std::thread a([] {
    for (int i = 0; i < 2000; ++i) IniSettings::SetGroupElements(i % 2 == 0);
  });
  std::thread b([] {
    for (int i = 0; i < 2000; ++i) IniSettings::SetQuoteChar(i % 2 == 0 ? std::optional<char16_t>(u'"') : std::nullopt);
  });
  // The results are not examined. This thread makes parsing overlap with the changes made by the
  // other two.
  std::thread reader([] {
    for (int i = 0; i < 2000; ++i) (void)IniReader::ParseText(u"[a]\nk=v\n; c\n; d");
  });
  // All threads must be joined before the checks, and before their objects are destroyed, because
  // destroying a joinable std::thread terminates the program.
  a.join();
  b.join();
  reader.join();
  // The last i is 1999, which is odd, so each setter ends with its second choice however the
  // threads interleave. A setter writing back an old copy of the other setting could break this.
  EXPECT_FALSE(IniSettings::GroupElements());
  EXPECT_EQ(IniSettings::QuoteChar(), std::nullopt);
}

TEST_F(IniReaderTest, GroupsBlankLinesAndComments) {
  auto elements = IniReader::ParseText(u"# a\n  ; b\n\n\n\nk=v");
  ASSERT_EQ(elements.size(), 3u);
  auto& comment = static_cast<IniComment&>(*elements[0]);
  EXPECT_EQ(comment.Comment(), u" a\n b");
  // Written with the first line's comment string on every line, without indentation.
  EXPECT_EQ(comment.Line(), u"# a\n# b");
  EXPECT_EQ(IniReader::ParseText(u"  ; a\n  ; b")[0]->Line(), u"; a\n; b");
  EXPECT_EQ(IniReader::ParseText(u"  ; alone")[0]->Line(), u"  ; alone");
  // Each further line of a long run is written as a rebuild of the whole run writes it.
  auto run = IniReader::ParseText(u"  ; a \n\t# b\r x\n    ;  \n; d\n#");
  ASSERT_EQ(run.size(), 1u);
  auto& grouped = static_cast<IniComment&>(*run[0]);
  EXPECT_EQ(grouped.Line(), u"; a\n; b\r x\n;\n; d\n;");
  const std::u16string read = grouped.Line();
  grouped.SetComment(grouped.Comment());
  EXPECT_EQ(grouped.Line(), read);
  EXPECT_EQ(static_cast<IniBlankLine&>(*elements[1]).Amount(), 3);
  IniSettings::SetGroupElements(false);
  EXPECT_EQ(IniReader::ParseText(u"# a\n; b\n\n\n").size(), 5u);
}

TEST_F(IniReaderTest, WalksSectionsAndKeys) {
  auto stream = std::make_shared<IO::MemoryStream>();
  {
    IO::StreamWriter writer(*stream);
    writer.Write(u"; head\r\n[one]\r\na=1\r\n\r\n[Two]\r\nb=2\r\n; c=3\r\nc=4\r\n[three]\r\nd=5\r\n");
    writer.Close();
  }
  // Writing left the position at the end, so without this the reader would find nothing.
  stream->SetPosition(0);
  IniReader reader(stream);
  EXPECT_EQ(reader.ReadKey(u"a"), nullptr);  // stops at the section line
  // The change applies to a reader already in use: "two" now finds the section written as "Two".
  IniSettings::SetCaseSensitive(false);
  auto two = reader.ReadToSection(u"two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->SectionName(), u"Two");
  // Collects b and c, passing over the comment "; c=3", and stops at the next section line, which
  // remains available as Current().
  const auto keys = reader.ReadKeyValues();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1]->Key(), u"c");
  EXPECT_EQ(keys[1]->Value(), u"4");
  ASSERT_NE(reader.Current(), nullptr);
  EXPECT_EQ(static_cast<IniSectionStart&>(*reader.Current()).SectionName(), u"three");
  // The line break is taken from the text being read.
  EXPECT_EQ(reader.NewLine(), u"\r\n");
  // A failed search runs to the end of the text, leaving no current element, and ReadSection then
  // throws.
  EXPECT_EQ(reader.ReadToSection(u"missing"), nullptr);
  EXPECT_EQ(reader.Current(), nullptr);
  EXPECT_THROW(reader.ReadSection(), InvalidOperationException);
}

// One empty line after a section line reads as two blank lines; other sections as
// their lines.
TEST_F(IniReaderTest, ReadSectionWithOneEmptyLine) {
  for (const bool group : {true, false}) {
    IniSettings::SetGroupElements(group);
    IniReader reader(std::make_shared<IO::StringReader>(u"[a]\n\n[b]\nk=v\n\n[c]\n[d]"));
    ASSERT_NE(reader.ReadToSection(u"a"), nullptr);
    const auto a = reader.ReadSection();
    if (group) {
      ASSERT_EQ(a.size(), 2u);
      EXPECT_EQ(static_cast<IniBlankLine&>(*a[1]).Amount(), 2);
    } else {
      ASSERT_EQ(a.size(), 3u);
      EXPECT_EQ(a[1]->Kind(), IniElementKind::BlankLine);
      EXPECT_EQ(a[2]->Kind(), IniElementKind::BlankLine);
    }
    const auto b = reader.ReadSection();  // "k=v" and one blank line
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1]->Kind(), IniElementKind::KeyValue);
    EXPECT_EQ(static_cast<IniBlankLine&>(*b[2]).Amount(), 1);
    EXPECT_EQ(reader.ReadSection().size(), 1u);  // [c] with no lines
  }
}

// Lines end at LF and CR LF; a lone CR is text, unless the text has no LF at all.
TEST_F(IniReaderTest, LoneCarriageReturnIsText) {
  IniReader reader(std::make_shared<IO::StringReader>(u"k=x\ry\n[S]\r\nj=2\n"));
  auto k = reader.ReadElement();
  ASSERT_EQ(k->Kind(), IniElementKind::KeyValue);
  EXPECT_EQ(static_cast<IniKeyValue&>(*k).Value(), u"x\ry");
  EXPECT_EQ(reader.NewLine(), u"\n");
  ASSERT_NE(reader.ReadToSection(u"S"), nullptr);
  const auto rest = reader.ReadAll();
  ASSERT_EQ(rest.size(), 2u);  // "j=2" and the empty line after the final break
  EXPECT_EQ(static_cast<IniKeyValue&>(*rest[0]).Value(), u"2");

  IniReader crOnly(std::make_shared<IO::StringReader>(u"a=1\rb=2\r"));
  EXPECT_EQ(static_cast<IniKeyValue&>(*crOnly.ReadElement()).Value(), u"1");
  EXPECT_EQ(crOnly.NewLine(), u"\r");
  EXPECT_EQ(static_cast<IniKeyValue&>(*crOnly.ReadElement()).Key(), u"b");
  EXPECT_EQ(crOnly.ReadElement(), nullptr);

  const auto parsed = IniReader::ParseText(u"k=x\ry\nj=2");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(static_cast<IniKeyValue&>(*parsed[0]).Value(), u"x\ry");
}

TEST_F(IniReaderTest, ReadKeyAcrossSections) {
  auto text = std::make_shared<IO::StringReader>(u"[a]\nx=1\n[b]\ny=2\n");
  IniReader reader(text);
  // The true lets the search continue past section lines. Without it, ReadKey would stop at "[a]".
  auto y = reader.ReadKey(u"y", true);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->Value(), u"2");
  reader.Close();
  EXPECT_THROW(reader.ReadElement(), ObjectDisposedException);
}

TEST_F(IniWriterTest, FollowsTheFlags) {
  auto elements = IniReader::ParseText(u"  k = v\nempty=\n\n\n[s]");
  IO::StringWriter text;
  IniWriter writer(text);
  writer.WriteElements(elements);
  // Each element is ended with a line break, so the output gains one after "[s]" that the input
  // did not have.
  EXPECT_EQ(text.ToString(), u"  k = v\nempty=\n\n\n[s]\n");

  // The writer appends to the same text, so it is emptied before each round.
  text.GetStringBuilder().clear();
  IniSettings::SetAllowEmptyValues(false);
  IniSettings::SetAllowBlankLines(false);
  // The flags are consulted while writing: the elements parsed earlier are unchanged, yet the
  // empty value and the blank lines are now left out.
  writer.WriteElements(elements);
  EXPECT_EQ(text.ToString(), u"  k = v\n[s]\n");

  text.GetStringBuilder().clear();
  IniSettings::Reset();
  IniSettings::SetPreserveFormatting(false);
  writer.SetNewLine(u"\r\n");
  writer.WriteElements(elements);
  // Without preserved formatting, indentation goes and the run of two blank lines shrinks to one.
  EXPECT_EQ(text.ToString(), u"k=v\r\nempty=\r\n\r\n[s]\r\n");
  EXPECT_THROW(writer.SetNewLine(u"x"), ArgumentException);
}

}  // namespace
