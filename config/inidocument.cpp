/*
 * Holds an INI text as one flat list of line elements plus a list of sections whose bodies share
 * those elements, so an edit has to keep list and body in step. Loading parses the text into
 * elements first, and FromElements then divides them into sections; saving hands the document to
 * an IniWriter. A section reaches the line list through a raw back pointer, which is cleared when
 * the section is deleted or merged away or its document is destroyed. Lookups by name use lazily
 * built indexes of raw pointers, which are amended or invalidated when names or lines change.
 */
#include <calvaron/config/inidocument.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "initext.h"

namespace Calvaron::Framework {

using IO::Encoding;
using IO::File;
using IO::FileAccess;
using IO::FileMode;
using IO::FileStream;
using IO::Stream;
using IO::StreamReader;
using IO::StreamWriter;
using IO::StringWriter;

namespace {

void RequireNoLineBreak(std::u16string_view value, const char16_t* paramName) {
  if (Detail::ContainsLineBreak(value))
    throw ArgumentException(u"An INI name, value or comment must not contain a line break.",
                            paramName);
}

// A new comment needs a configured comment string to start with, so callers run this check before
// they insert anything into the list.
void RequireCommentChars(const IniSettingsSnapshot& settings) {
  if (settings.CommentChars().empty())
    throw NotSupportedException(u"No comment strings are configured (CommentChars).");
}

bool IsKind(const std::shared_ptr<IniElement>& e, IniElementKind kind) {
  return e && e->Kind() == kind;
}

IniComment& AsComment(const std::shared_ptr<IniElement>& e) {
  return static_cast<IniComment&>(*e);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// IniSection

IniSection::IniSection(std::shared_ptr<IniSectionStart> start, IniDocument* parent, bool nameless)
    : start_(std::move(start)), parent_(parent), nameless_(nameless) {}

IniSection::~IniSection() = default;

const std::u16string& IniSection::Name() const noexcept { return start_->SectionName(); }

// The nameless section is renamed like any other; its section line still is not part
// of the document and is never written.
void IniSection::SetName(std::u16string_view value) {
  RequireNoLineBreak(value, u"value");
  start_->SetSectionName(value);
  if (parent_) parent_->InvalidateIndex();
}

// Operations that need the line list go through here and throw once the section is cut off from
// its document. GetValue and GetKeys use only the section's own body and do not.
IniDocument& IniSection::Parent() const {
  if (!parent_) throw ObjectDisposedException(u"IniSection");
  return *parent_;
}

// Unlike SetComment, this gives an empty text for a cut-off section instead of throwing. The
// nameless section has no line of its own in the list, so no comment can be looked up above it.
std::u16string IniSection::Comment() const {
  if (nameless_ || !parent_) return {};
  return parent_->CommentBefore(*start_);
}

void IniSection::SetComment(std::u16string_view text) {
  if (nameless_) return;
  Parent().SetCommentBefore(*start_, nullptr, text);
}

std::u16string IniSection::InlineComment() const { return start_->InlineComment(); }

// Also for the nameless section, whose line is never written: the comment is kept there,
// and the usual errors apply.
void IniSection::SetInlineComment(std::u16string_view text) { start_->SetInlineComment(text); }

namespace {
std::atomic<std::uint64_t> sectionIndexBuilds{0};
std::atomic<std::uint64_t> keyIndexBuilds{0};
}  // namespace

std::uint64_t Detail::IniSectionIndexBuilds() noexcept {
  return sectionIndexBuilds.load(std::memory_order_relaxed);
}

std::uint64_t Detail::IniKeyIndexBuilds() noexcept {
  return keyIndexBuilds.load(std::memory_order_relaxed);
}

// The generation is read before the body is walked, so if it moves during the build, the stored
// number is already stale and the next lookup builds again. The index holds raw pointers that rely
// on body_ to keep the elements alive, so code that alters body_ must amend or invalidate the
// index.
void IniSection::EnsureIndex() const {
  const std::uint64_t generation = Detail::IniNameGeneration().load(std::memory_order_relaxed);
  if (indexValid_ && indexGeneration_ == generation) return;
  keyIndexBuilds.fetch_add(1, std::memory_order_relaxed);
  index_.Clear();
  for (const auto& element : body_) {
    if (element->Kind() != IniElementKind::KeyValue) continue;
    auto* key = static_cast<IniKeyValue*>(element.get());
    index_.Add(key->Key(), key);
  }
  indexValid_ = true;
  indexGeneration_ = generation;
}

// Case sensitivity is taken from the current settings on each call, so one index has to serve both
// kinds of lookup. The result shares ownership, so a line held by the caller survives its removal
// from the section.
std::shared_ptr<IniKeyValue> IniSection::FindKey(std::u16string_view key) const {
  EnsureIndex();
  IniKeyValue* found = index_.Find(key, !IniSettings::Current()->Has(IniFlags::CaseSensitive));
  if (!found) return nullptr;
  return std::static_pointer_cast<IniKeyValue>(found->shared_from_this());
}

std::optional<std::u16string> IniSection::GetValue(std::u16string_view key) const {
  auto line = FindKey(key);
  if (!line) return std::nullopt;
  return line->Value();
}

// A key that exists with an empty value also yields the default: for a line k= and the default 5,
// the result is 5.
std::u16string IniSection::GetValue(std::u16string_view key,
                                    std::u16string_view defaultValue) const {
  auto value = GetValue(key);
  if (!value || value->empty()) return std::u16string(defaultValue);
  return std::move(*value);
}

// Both checks come before the lookup, so a rejected key or value changes nothing. An existing line
// is changed in place and needs no parent; only a new key goes through the document.
void IniSection::SetValue(std::u16string_view key, std::u16string_view value) {
  RequireNoLineBreak(key, u"key");
  RequireNoLineBreak(value, u"value");
  if (auto line = FindKey(key)) {
    line->SetValue(value);
    return;
  }
  Parent().AddKey(*this, key, value);
}

std::optional<std::u16string> IniSection::GetComment(std::u16string_view key) const {
  auto line = FindKey(key);
  if (!line) return std::nullopt;
  return Parent().CommentBefore(*line);
}

void IniSection::SetComment(std::u16string_view key, std::u16string_view text) {
  auto line = FindKey(key);
  if (!line) return;
  Parent().SetCommentBefore(*line, this, text);
}

std::optional<std::u16string> IniSection::GetInlineComment(std::u16string_view key) const {
  auto line = FindKey(key);
  if (!line) return std::nullopt;
  return line->InlineComment();
}

void IniSection::SetInlineComment(std::u16string_view key, std::u16string_view text) {
  if (auto line = FindKey(key)) line->SetInlineComment(text);
}

// A missing key is ignored. After SetKey the index would still file the line under its old name,
// hence the invalidation.
void IniSection::RenameKey(std::u16string_view key, std::u16string_view newKey) {
  RequireNoLineBreak(newKey, u"newKey");
  if (auto line = FindKey(key)) {
    line->SetKey(newKey);
    InvalidateIndex();
  }
}

// The local shared_ptr keeps the line alive after the list and the body have let it go, because
// index_.Remove still needs its key and address.
bool IniSection::DeleteKey(std::u16string_view key) {
  auto line = FindKey(key);  // the index is up to date from here on
  if (!line) return false;
  IniDocument& document = Parent();
  const int position = document.IndexOf(line.get());
  if (position >= 0) document.RemoveAt(position);
  const auto at = std::find(body_.begin(), body_.end(), std::static_pointer_cast<IniElement>(line));
  const auto from = static_cast<std::size_t>(at - body_.begin());
  if (at != body_.end()) body_.erase(at);
  const bool kept =
      index_.Remove(line->Key(), line.get(), [this, from](const auto& match) -> IniKeyValue* {
        // The erase has shifted the body, so `from` is now the position of the line after the
        // removed one. With a=1, b=2, a=3, removing the first a gives from = 0, and the scan
        // passes b and returns a=3.
        for (std::size_t i = from; i < body_.size(); ++i) {
          if (body_[i]->Kind() != IniElementKind::KeyValue) continue;
          auto* next = static_cast<IniKeyValue*>(body_[i].get());
          if (match(next->Key())) return next;
        }
        return nullptr;
      });
  if (!kept) InvalidateIndex();
  return true;
}

std::vector<std::u16string> IniSection::GetKeys() const {
  std::vector<std::u16string> keys;
  for (const auto& element : body_)
    if (element->Kind() == IniElementKind::KeyValue)
      keys.push_back(static_cast<const IniKeyValue&>(*element).Key());
  return keys;
}

std::shared_ptr<IniKeyValue> IniSection::FirstKeyValue() const {
  for (const auto& element : body_)
    if (element->Kind() == IniElementKind::KeyValue)
      return std::static_pointer_cast<IniKeyValue>(element);
  return nullptr;
}

std::shared_ptr<IniKeyValue> IniSection::LastKeyValue() const {
  for (auto it = body_.rbegin(); it != body_.rend(); ++it)
    if ((*it)->Kind() == IniElementKind::KeyValue) return std::static_pointer_cast<IniKeyValue>(*it);
  return nullptr;
}

// Covers the body lines only, not the section line. The indentation is copied before FormatDefault
// runs, because it is restored from that copy afterwards.
void IniSection::Format(bool preserveIndentation) {
  const auto settings = IniSettings::Current();
  for (const auto& element : body_) {
    const std::u16string indentation = element->Indentation();
    element->FormatDefault(*settings);
    if (preserveIndentation) element->SetIndentation(indentation);
  }
}

std::u16string IniSection::ToString() const {
  return u"IniSection [" + Name() + u"] (" + ToText(static_cast<int>(body_.size())) + u" lines)";
}

// ---------------------------------------------------------------------------------------
// IniDocument: construction, loading, saving

IniDocument::IniDocument() : encoding_(&Encoding::Utf8()) {}

// Callers may still hold sections; clearing the pointer makes Parent throw instead of returning a
// destroyed document.
IniDocument::~IniDocument() {
  for (const auto& section : sections_) section->parent_ = nullptr;
}

std::shared_ptr<IniDocument> IniDocument::Load(std::u16string_view path) {
  if (!File::Exists(path)) {
    // Loading a missing path has an effect on disk: the file is created empty, and a default
    // document is returned.
    FileStream(path, FileMode::OpenOrCreate, FileAccess::Write).Close();
    return std::make_shared<IniDocument>();
  }
  // The file is decoded and parsed in blocks, so neither its bytes nor its whole text
  // are held next to the elements: the document is nearly all the memory a load takes.
  // The byte-order mark is honoured as a reader honours it (UTF-8, UTF-16, UTF-32 in
  // either order; the text without it). Each piece parsed is cut after a line feed and
  // given without its LF or CR LF, so the pieces split into the lines of the whole text:
  // a CR LF at the end of a block waits for the next one, and a lone CR stays text, as
  // in any text with a line feed. A text without any line feed breaks at CR, which is
  // known only at its end: until a line feed comes, the text is kept and then parsed
  // whole.
  constexpr std::size_t Block = 16 * 1024;
  StreamReader reader(path, Encoding::Utf8(), true, static_cast<int>(Block));
  // One settings snapshot serves the whole load, so blocks of the same file are not parsed under
  // different rules.
  const auto settings = IniSettings::Current();
  std::vector<std::shared_ptr<IniElement>> elements;
  std::u16string pending;  // never holds a line feed between blocks
  std::u16string_view lineBreak;
  bool anyFeed = false;
  std::vector<char16_t> block(Block);
  for (;;) {
    const int n = reader.Read(block);
    if (n <= 0) break;
    const std::u16string_view read(block.data(), static_cast<std::size_t>(n));
    // Searching the new block alone is enough, because pending holds no line feed yet. With
    // pending "b=" (before = 2) and a block of 2, line feed, c, the feed is at 1 in the block and
    // at 3 in pending; "b=2" is parsed and c stays behind.
    const std::size_t feedInBlock = read.rfind(u'\n');
    const std::size_t before = pending.size();
    pending.append(read);
    if (feedInBlock == std::u16string_view::npos) continue;
    const std::size_t lastFeed = before + feedInBlock;
    const std::u16string_view complete = std::u16string_view(pending).substr(0, lastFeed + 1);
    if (!anyFeed) lineBreak = Detail::FirstLineBreak(complete);
    anyFeed = true;
    const std::size_t breakLength = lastFeed > 0 && pending[lastFeed - 1] == u'\r' ? 2 : 1;
    Detail::ParseTextInto(elements, complete.substr(0, complete.size() - breakLength), false,
                          *settings);
    // This must follow the parse, because `complete` is a view into pending and the erase moves
    // the characters under it.
    pending.erase(0, lastFeed + 1);
  }
  if (!anyFeed) lineBreak = Detail::FirstLineBreak(pending);
  // Also runs with pending empty, as after a=1 and a line feed: the blank element for that empty
  // last line is how FromParsedText recognises the final line break. When no line feed was seen,
  // the flag is true and the text breaks at CR.
  Detail::ParseTextInto(elements, pending, !anyFeed, *settings);
  const IO::Encoding& encoding = reader.CurrentEncoding();
  reader.Close();
  auto document = FromParsedText(std::move(elements));
  if (!lineBreak.empty()) document->newLine_ = lineBreak;
  document->encoding_ = &encoding;
  return document;
}

std::shared_ptr<IniDocument> IniDocument::FromReader(IniReader& reader) {
  auto document = FromParsedText(reader.ReadAll());
  document->newLine_ = reader.NewLine();
  document->encoding_ = &reader.CurrentEncoding();
  return document;
}

// A string carries no encoding, so the constructor's UTF-8 stays in force for a later Save. A text
// without a line break likewise keeps the default newLine_.
std::shared_ptr<IniDocument> IniDocument::Parse(std::u16string_view text) {
  auto document = FromParsedText(IniReader::ParseText(text));
  const std::u16string_view lineBreak = Detail::FirstLineBreak(text);
  if (!lineBreak.empty()) document->newLine_ = lineBreak;
  return document;
}

// The elements of a whole text end with a blank line exactly when the text ended with a
// line break (the empty line after it), or when its last line is only white space, which
// is the same text once white space at line ends is dropped. Any other text ended
// without a line break, and is written back without one.
std::shared_ptr<IniDocument> IniDocument::FromParsedText(
    std::vector<std::shared_ptr<IniElement>> elements) {
  const bool finalNewLine =
      elements.empty() || (elements.back() && elements.back()->Kind() == IniElementKind::BlankLine);
  auto document = FromElements(std::move(elements));
  document->finalNewLine_ = finalNewLine;
  return document;
}

std::shared_ptr<IniDocument> IniDocument::FromElements(
    std::vector<std::shared_ptr<IniElement>> elements) {
  auto document = std::make_shared<IniDocument>();
  std::erase(elements, nullptr);
  // Only the empty line after the final line break goes; blank lines before it are
  // lines of the text. With GroupElements they share one run with it.
  if (!elements.empty() && elements.back()->Kind() == IniElementKind::BlankLine) {
    // For a=1 followed by two line breaks there are two blank lines after the key. Held as one run
    // of 2, the run shrinks to 1; held singly, the last one is popped.
    auto& run = static_cast<IniBlankLine&>(*elements.back());
    if (const int amount = run.Amount(); amount > 1)
      run.SetAmount(amount - 1);
    else
      elements.pop_back();
  }
  document->elements_ = std::move(elements);
  IniSection* current = nullptr;
  // Lines ahead of the first section line stay out of every body until a key appears. For "; c",
  // "k=1", "[s]", "v=2" the comment gets no section, k=1 opens the nameless one and v=2 goes to s.
  // So there is at most one nameless section and it sits at index 0, which MergeDuplicateSections
  // relies on.
  for (const auto& element : document->elements_) {
    if (element->Kind() == IniElementKind::SectionStart) {
      auto section = std::shared_ptr<IniSection>(new IniSection(
          std::static_pointer_cast<IniSectionStart>(element), document.get(), false));
      current = section.get();
      document->sections_.push_back(std::move(section));
    } else if (current) {
      current->body_.push_back(element);
    } else if (element->Kind() == IniElementKind::KeyValue) {
      auto section = std::shared_ptr<IniSection>(
          new IniSection(IniSectionStart::Create(u""), document.get(), true));
      current = section.get();
      current->body_.push_back(element);
      document->sections_.push_back(std::move(section));
    }
  }
  return document;
}

void IniDocument::Save(std::u16string_view path) const {
  // Both writers are closed inside the callback, the INI writer first, so that buffered text
  // reaches the stream before the callback returns.
  File::WriteAtomically(path, [this](Stream& stream) {
    StreamWriter text(stream, *encoding_);
    IniWriter writer(text);
    writer.WriteDocument(*this);
    writer.Close();
    text.Close();
  });
}

void IniDocument::Save(IniWriter& writer) const { writer.WriteDocument(*this); }

std::u16string IniDocument::Text() const {
  StringWriter text;
  IniWriter writer(text);
  writer.WriteDocument(*this);
  writer.Close();
  return text.ToString();
}

void IniDocument::SetNewLine(std::u16string_view value) {
  if (value != u"\n" && value != u"\r\n" && value != u"\r")
    throw ArgumentException(u"A line break is \"\\n\", \"\\r\\n\" or \"\\r\".", u"value");
  newLine_ = value;
}

std::u16string IniDocument::ToString() const {
  return u"IniDocument (" + ToText(static_cast<int>(elements_.size())) + u" elements, " +
         ToText(static_cast<int>(sections_.size())) + u" sections)";
}

// ---------------------------------------------------------------------------------------
// IniDocument: the line list

int IniDocument::IndexOf(const IniElement* element) const noexcept {
  for (std::size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].get() == element) return static_cast<int>(i);
  return -1;
}

// The result -1 stands for a section without a line in the list. AddKey then turns to the front of
// the list, DeleteSection to the first body line.
int IniDocument::SectionLineIndex(const IniSection& section) const noexcept {
  if (section.nameless_) return -1;
  return IndexOf(section.start_.get());
}

// Changes the flat list alone; the caller has to bring the section's body in step. A position
// equal to the list's size appends.
void IniDocument::Insert(int position, std::shared_ptr<IniElement> element) {
  elements_.insert(elements_.begin() + position, std::move(element));
}

void IniDocument::RemoveAt(int position) { elements_.erase(elements_.begin() + position); }

// A line removed from the document must not stay in a section's body, or a later merge
// would put it back.
void IniDocument::RemoveFromBodies(const IniElement* element, IniSection* hint) {
  auto erase = [element](IniSection& section) {
    auto it = std::find_if(section.body_.begin(), section.body_.end(),
                           [element](const auto& e) { return e.get() == element; });
    if (it == section.body_.end()) return false;
    section.body_.erase(it);
    section.InvalidateIndex();
    return true;
  };
  // The hint only saves the search through all sections. A line sits in at most one body, so the
  // first hit ends the work.
  if (hint && erase(*hint)) return;
  for (const auto& section : sections_)
    if (erase(*section)) return;
}

// Only the element directly above counts: a blank line in between cuts the comment off from the
// line.
std::u16string IniDocument::CommentBefore(const IniElement& element) const {
  const int position = IndexOf(&element);
  if (position <= 0) return {};
  const auto& before = elements_[static_cast<std::size_t>(position) - 1];
  if (!IsKind(before, IniElementKind::Comment)) return {};
  return AsComment(before).Comment();
}

// The comment strings are checked first, so even removing a comment throws when none are
// configured. An element that is not in the list is ignored.
void IniDocument::SetCommentBefore(const IniElement& element, IniSection* owner,
                                   std::u16string_view text) {
  RequireCommentChars(*IniSettings::Current());
  const int position = IndexOf(&element);
  if (position < 0) return;
  if (position > 0 && IsKind(elements_[static_cast<std::size_t>(position) - 1],
                             IniElementKind::Comment)) {
    // Copied as a shared_ptr, because after RemoveAt the list no longer keeps the comment alive
    // for RemoveFromBodies. Above a section line, the comment can sit in the previous section's
    // body; owner is null in that case and all bodies are searched.
    auto comment = elements_[static_cast<std::size_t>(position) - 1];
    if (text.empty()) {
      RemoveAt(position - 1);
      RemoveFromBodies(comment.get(), owner);
    } else {
      AsComment(comment).SetComment(text);
      AsComment(comment).SetIndentation(element.Indentation());
    }
    return;
  }
  if (text.empty()) return;
  auto comment = IniComment::Create(text);
  comment->SetIndentation(element.Indentation());
  Insert(position, comment);
  // A comment above a key line belongs to the key's section, so it moves with it.
  if (owner) {
    auto it = std::find_if(owner->body_.begin(), owner->body_.end(),
                           [&element](const auto& e) { return e.get() == &element; });
    owner->body_.insert(it, std::move(comment));
  }
}

void IniDocument::AddKey(IniSection& section, std::u16string_view key, std::u16string_view value) {
  const auto settings = IniSettings::Current();
  const std::shared_ptr<IniKeyValue> last = section.LastKeyValue();
  std::shared_ptr<IniKeyValue> line;
  const std::u16string sectionIndentation =
      section.nameless_ ? std::u16string() : section.start_->Indentation();
  if (settings->Has(IniFlags::PreserveFormatting)) {
    // Under PreserveFormatting the new line is made from an existing one: from `last`, unless that
    // is indented less than the section line, otherwise from the nearest key line above the
    // section. Lengths are compared: with the section line indented by 2 and `last` by 0 the
    // search goes upward, and a result with fewer than 2 gets the section's indentation.
    if (last && last->Indentation().size() >= sectionIndentation.size()) {
      line = last->CreateNew(key, value);
    } else {
      const int start = SectionLineIndex(section);
      for (int i = start - 1; i >= 0 && !line; --i)
        if (elements_[static_cast<std::size_t>(i)]->Kind() == IniElementKind::KeyValue)
          line = static_cast<IniKeyValue&>(*elements_[static_cast<std::size_t>(i)])
                     .CreateNew(key, value);
      if (!line) line = IniKeyValue::Create(key, value);
      if (line->Indentation().size() < sectionIndentation.size())
        line->SetIndentation(sectionIndentation);
    }
  } else {
    line = IniKeyValue::Create(key, value);
  }

  // Placing the line after the last key, not at the end of the body, keeps trailing blank lines
  // and comments behind it: a=1, blank, "; note" becomes a=1, b=2, blank, "; note". List and body
  // receive the same element at matching places.
  if (last) {
    const int position = IndexOf(last.get());
    Insert(position < 0 ? static_cast<int>(elements_.size()) : position + 1, line);
    auto it = std::find(section.body_.begin(), section.body_.end(),
                        std::static_pointer_cast<IniElement>(last));
    section.body_.insert(it == section.body_.end() ? it : it + 1, line);
  } else {
    const int start = SectionLineIndex(section);
    Insert(start < 0 ? 0 : start + 1, line);
    section.body_.insert(section.body_.begin(), line);
  }
  // The new line follows every key line of the body, so it is the last of its name.
  if (section.indexValid_) section.index_.Add(line->Key(), line.get());
}

// ---------------------------------------------------------------------------------------
// IniDocument: sections

void IniDocument::EnsureIndex() const {
  const std::uint64_t generation = Detail::IniNameGeneration().load(std::memory_order_relaxed);
  if (indexValid_ && indexGeneration_ == generation) return;
  sectionIndexBuilds.fetch_add(1, std::memory_order_relaxed);
  index_.Clear();
  for (const auto& section : sections_) index_.Add(section->Name(), section.get());
  indexValid_ = true;
  indexGeneration_ = generation;
}

std::shared_ptr<IniSection> IniDocument::FindSection(std::u16string_view name) const {
  EnsureIndex();
  IniSection* found = index_.Find(name, !IniSettings::Current()->Has(IniFlags::CaseSensitive));
  if (!found) return nullptr;
  return std::static_pointer_cast<IniSection>(found->shared_from_this());
}

// Does not return null: an unknown name appends a new section, so a mere lookup through this
// operator can change the document. FindSection looks without adding.
std::shared_ptr<IniSection> IniDocument::operator[](std::u16string_view sectionName) {
  RequireNoLineBreak(sectionName, u"sectionName");
  if (auto section = FindSection(sectionName)) return section;
  auto line = sections_.empty() ? IniSectionStart::Create(sectionName)
                                : sections_.back()->start_->CreateNew(sectionName);
  elements_.push_back(line);
  auto section = std::shared_ptr<IniSection>(new IniSection(std::move(line), this, false));
  sections_.push_back(section);
  if (indexValid_) index_.Add(section->Name(), section.get());  // the last section
  return section;
}

std::optional<std::u16string> IniDocument::GetLastValue(std::u16string_view sectionName) const {
  auto section = FindSection(sectionName);
  if (!section) return std::nullopt;
  auto last = section->LastKeyValue();
  if (!last) return std::nullopt;
  return last->Value();
}

std::vector<std::u16string> IniDocument::GetSectionNames() const {
  std::vector<std::u16string> names;
  names.reserve(sections_.size());
  for (const auto& section : sections_) names.push_back(section->Name());
  return names;
}

bool IniDocument::DeleteSection(std::u16string_view name) {
  auto section = FindSection(name);  // the index is up to date from here on
  if (!section) return false;
  int first = SectionLineIndex(*section);
  // The nameless section has no line, so its first body line marks the start. Comments above that
  // line, which are in no body, stay in the document.
  if (first < 0 && !section->body_.empty()) first = IndexOf(section->body_.front().get());
  if (first >= 0) {
    auto last = static_cast<std::size_t>(first) + 1;
    // The cut runs up to the next section line, so trailing comments and blank lines go too: for
    // [a], x=1, "; c", [b], deleting a leaves only [b].
    while (last < elements_.size() && elements_[last]->Kind() != IniElementKind::SectionStart)
      ++last;
    elements_.erase(elements_.begin() + first, elements_.begin() + static_cast<std::ptrdiff_t>(last));
  }
  const auto at = std::find(sections_.begin(), sections_.end(), section);
  const auto from = static_cast<std::size_t>(at - sections_.begin());
  sections_.erase(at);
  // After the erase, `from` is the position of the section that followed. The scan looks there for
  // a later section whose name matches, which can take the removed one's place in the index.
  const bool kept =
      index_.Remove(section->Name(), section.get(), [this, from](const auto& match) -> IniSection* {
        for (std::size_t i = from; i < sections_.size(); ++i)
          if (match(sections_[i]->Name())) return sections_[i].get();
        return nullptr;
      });
  if (!kept) InvalidateIndex();
  section->parent_ = nullptr;
  return true;
}

// One pass: the first section of each name is found through a map, and the line list
// and the bodies are rebuilt once. The result is that of merging every later duplicate
// in turn by moving its lines, from its last to its first, directly after the first
// section's line: later duplicates end up ahead of earlier ones.
void IniDocument::MergeDuplicateSections() {
  struct Target {
    std::vector<std::shared_ptr<IniElement>> moved;  // in their final order
    bool placed = false;
  };
  // The keys are views of names owned by the section lines, so no section may be renamed while
  // this map is in use.
  std::unordered_map<std::u16string_view, std::size_t> firstOf;
  std::unordered_map<std::size_t, std::vector<std::size_t>> duplicatesOf;  // by target
  std::vector<bool> duplicate(sections_.size(), false);
  // The scan runs upward, so each list of duplicates is in document order; the reversed loop over
  // the groups further down depends on that.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const auto [it, inserted] = firstOf.try_emplace(sections_[i]->Name(), i);
    if (inserted) continue;
    duplicatesOf[it->second].push_back(i);
    duplicate[i] = true;
  }
  if (duplicatesOf.empty()) return;

  // What leaves its place: the duplicates' section lines and body lines, except a
  // comment that ends a duplicate's body. Blank-line runs are dropped; the rest moves.
  std::unordered_set<const IniElement*> leaving;
  std::unordered_map<std::size_t, Target> targets;
  // These pointers lead into targets. An unordered_map leaves its elements in place when it grows,
  // so they stay valid while more targets are added.
  std::unordered_map<const IniElement*, Target*> afterLine;  // targets by section line
  for (auto& [targetIndex, duplicates] : duplicatesOf) {
    IniSection& target = *sections_[targetIndex];
    Target& merge = targets[targetIndex];
    // The indentation each duplicate's lines get is that of the target's first key line
    // at that moment, which an earlier duplicate may have brought.
    std::shared_ptr<IniKeyValue> firstKey = target.FirstKeyValue();
    std::vector<std::vector<std::shared_ptr<IniElement>>> groups;
    for (const std::size_t d : duplicates) {
      IniSection& source = *sections_[d];
      if (!source.nameless_) leaving.insert(source.start_.get());
      const std::u16string indentation =
          firstKey ? firstKey->Indentation()
                   : (target.nameless_ ? std::u16string() : target.start_->Indentation());
      auto& group = groups.emplace_back();
      const auto& body = source.body_;
      for (std::size_t k = 0; k < body.size(); ++k) {
        const auto& element = body[k];
        // A closing comment stays where it is, since it may describe the section line that follows
        // it. It is not put in `leaving`, so the rebuild passes it through.
        if (k + 1 == body.size() && element->Kind() == IniElementKind::Comment) continue;
        leaving.insert(element.get());
        if (element->Kind() == IniElementKind::BlankLine) continue;
        element->SetIndentation(indentation);
        group.push_back(element);
      }
      // This group will stand ahead of everything gathered so far, so its first key line becomes
      // the target's first. A group without key lines leaves firstKey as it was.
      for (const auto& element : group) {
        if (element->Kind() == IniElementKind::KeyValue) {
          firstKey = std::static_pointer_cast<IniKeyValue>(element);
          break;
        }
      }
    }
    // For [a] x=1, [a] y=2, [a] z=3 the groups are y=2 and z=3. Taken backwards they give z=3,
    // y=2, and the merged section reads z=3, y=2, x=1.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
      merge.moved.insert(merge.moved.end(), group->begin(), group->end());
    if (!target.nameless_) afterLine.emplace(target.start_.get(), &merge);
  }

  // The nameless section has no line in the list: its new lines go before its first
  // line (at the front when it has none there).
  Target* nameless = nullptr;
  const IniElement* namelessFront = nullptr;
  if (const auto it = targets.find(0); it != targets.end() && sections_[0]->nameless_) {
    nameless = &it->second;
    if (!sections_[0]->body_.empty()) namelessFront = sections_[0]->body_.front().get();
  }

  std::vector<std::shared_ptr<IniElement>> lines;
  lines.reserve(elements_.size());
  for (auto& element : elements_) {
    if (leaving.contains(element.get())) continue;
    if (nameless && !nameless->placed && element.get() == namelessFront) {
      lines.insert(lines.end(), nameless->moved.begin(), nameless->moved.end());
      nameless->placed = true;
    }
    // The address is noted before the move empties `element`, because afterLine is looked up by
    // it.
    const IniElement* line = element.get();
    lines.push_back(std::move(element));
    if (const auto it = afterLine.find(line); it != afterLine.end()) {
      lines.insert(lines.end(), it->second->moved.begin(), it->second->moved.end());
      it->second->placed = true;
    }
  }
  // A section whose line is not in the list (only the nameless one, in practice) takes
  // its lines before its first body line, or at the front.
  for (auto& [targetIndex, merge] : targets) {
    if (merge.placed) continue;
    const auto& body = sections_[targetIndex]->body_;
    auto at = lines.begin();
    if (!body.empty()) {
      const auto found = std::find(lines.begin(), lines.end(), body.front());
      if (found != lines.end()) at = found;
    }
    lines.insert(at, merge.moved.begin(), merge.moved.end());
  }
  elements_ = std::move(lines);

  for (auto& [targetIndex, merge] : targets) {
    IniSection& target = *sections_[targetIndex];
    // The moved lines come first here as they do in the line list, so body and list agree in their
    // order.
    merge.moved.insert(merge.moved.end(), target.body_.begin(), target.body_.end());
    target.body_ = std::move(merge.moved);
    target.InvalidateIndex();
  }
  std::vector<std::shared_ptr<IniSection>> kept;
  kept.reserve(sections_.size());
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (!duplicate[i]) {
      kept.push_back(std::move(sections_[i]));
      continue;
    }
    // A handle that a caller still holds is cut off here; the lines that moved now belong to the
    // target.
    sections_[i]->body_.clear();
    sections_[i]->parent_ = nullptr;
  }
  sections_ = std::move(kept);
  InvalidateIndex();
}

void IniDocument::Format(bool preserveIndentation) {
  const auto settings = IniSettings::Current();
  std::u16string sectionIndentation;
  std::u16string lineIndentation;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    IniElement& element = *elements_[i];
    if (preserveIndentation) {
      if (element.Kind() == IniElementKind::SectionStart)
        sectionIndentation = lineIndentation = element.Indentation();
      else if (element.Kind() == IniElementKind::KeyValue)
        lineIndentation = element.Indentation();
    }
    element.FormatDefault(*settings);
    if (!preserveIndentation) continue;
    if (element.Kind() == IniElementKind::SectionStart) {
      element.SetIndentation(sectionIndentation);
    } else if (element.Kind() == IniElementKind::Comment && i + 1 < elements_.size() &&
               elements_[i + 1]->Kind() != IniElementKind::BlankLine) {
      // Reads ahead to a line that is not yet formatted, so a comment directly above a key
      // indented by 4 also gets 4. A comment before a blank line or at the end takes the other
      // branch and gets the indentation of the last key or section line passed.
      element.SetIndentation(elements_[i + 1]->Indentation());
    } else {
      element.SetIndentation(lineIndentation);
    }
  }
}

// ---------------------------------------------------------------------------------------
// IniDocument: header and footer

std::u16string IniDocument::Header() const {
  if (elements_.empty() || !IsKind(elements_.front(), IniElementKind::Comment)) return {};
  // With SeparateHeader, a leading comment counts as the header whatever follows. Without it, the
  // comment must stand alone or be followed by a blank line: in "; c", "k=1" it belongs to the
  // key, and the result is empty.
  const bool separate = IniSettings::Current()->Has(IniFlags::SeparateHeader);
  if (separate || elements_.size() == 1 || IsKind(elements_[1], IniElementKind::BlankLine))
    return AsComment(elements_.front()).Comment();
  return {};
}

void IniDocument::SetHeader(std::u16string_view text) {
  const auto settings = IniSettings::Current();
  const bool separate = settings->Has(IniFlags::SeparateHeader);
  const bool exists =
      !elements_.empty() && IsKind(elements_.front(), IniElementKind::Comment) &&
      (separate || elements_.size() == 1 || IsKind(elements_[1], IniElementKind::BlankLine));
  if (exists) {
    if (text.empty()) {
      auto header = elements_.front();
      RemoveAt(0);
      RemoveFromBodies(header.get(), nullptr);
      // The blank line goes with the header only under SeparateHeader; without the flag it stays
      // at the top.
      if (separate && !elements_.empty() && IsKind(elements_.front(), IniElementKind::BlankLine)) {
        auto blank = elements_.front();
        RemoveAt(0);
        RemoveFromBodies(blank.get(), nullptr);
      }
    } else {
      AsComment(elements_.front()).SetComment(text);
    }
    return;
  }
  if (text.empty()) return;
  RequireCommentChars(*settings);
  auto comment = IniComment::Create(text);
  // Both inserts use position 0, so the blank line has to go in first to end up below the comment.
  // A blank line already at the front serves as the separator.
  if (separate && (elements_.empty() || !IsKind(elements_.front(), IniElementKind::BlankLine)))
    Insert(0, std::make_shared<IniBlankLine>(1));
  Insert(0, std::move(comment));
}

std::u16string IniDocument::Footer() const {
  if (elements_.empty() || !IsKind(elements_.back(), IniElementKind::Comment)) return {};
  return AsComment(elements_.back()).Comment();
}

void IniDocument::SetFooter(std::u16string_view text) {
  const auto settings = IniSettings::Current();
  if (text.empty()) {
    if (elements_.empty() || !IsKind(elements_.back(), IniElementKind::Comment)) return;
    auto footer = elements_.back();
    elements_.pop_back();
    RemoveFromBodies(footer.get(), nullptr);
    // The blank element above the footer goes with it, whether or not SeparateHeader is set; a run
    // held as one element goes whole.
    if (!elements_.empty() && IsKind(elements_.back(), IniElementKind::BlankLine)) {
      auto blank = elements_.back();
      elements_.pop_back();
      RemoveFromBodies(blank.get(), nullptr);
    }
    return;
  }
  RequireCommentChars(*settings);
  if (elements_.empty()) {
    elements_.push_back(IniComment::Create(text));
    return;
  }
  if (IsKind(elements_.back(), IniElementKind::Comment))
    AsComment(elements_.back()).SetComment(text);
  else
    elements_.push_back(IniComment::Create(text));
  const std::size_t n = elements_.size();
  // For [s], k=1 and a new footer, n is 3: the blank line goes in at index 2 and pushes the footer
  // to 3. A footer whose text was only replaced passes through here as well, and one with a blank
  // line already above it gets no second.
  if (n > 2 && !IsKind(elements_[n - 2], IniElementKind::BlankLine) &&
      settings->Has(IniFlags::SeparateHeader))
    Insert(static_cast<int>(n - 1), std::make_shared<IniBlankLine>(1));
}

}  // namespace Calvaron::Framework
