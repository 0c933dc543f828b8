#include <calvaron/config/inireader.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/text.h>

#include <utility>

#include "initext.h"

namespace Calvaron::Framework {

using IO::Encoding;
using IO::Stream;
using IO::StreamReader;
using IO::TextReader;

namespace {

// Exact equality is tested first, so lower-casing is needed only for names that differ. "Main" and
// "MAIN" match unless CaseSensitive is set.
bool NamesMatch(std::u16string_view a, std::u16string_view b, const IniSettingsSnapshot& settings) {
  if (a == b) return true;
  return !settings.Has(IniFlags::CaseSensitive) && ToLowerInvariant(a) == ToLowerInvariant(b);
}

std::shared_ptr<StreamReader> OpenStream(std::shared_ptr<Stream> stream, const Encoding& encoding) {
  if (!stream) throw ArgumentNullException(u"stream");
  return std::make_shared<StreamReader>(std::move(stream), encoding, true);
}

}  // namespace

IniReader::IniReader(std::u16string_view path) : IniReader(path, Encoding::Utf8()) {}

IniReader::IniReader(std::u16string_view path, const Encoding& encoding) {
  auto reader = std::make_shared<StreamReader>(path, encoding, true);
  // The raw pointers must be taken before the move below, which leaves the local reader null.
  streamReader_ = reader.get();
  input_ = reader.get();
  owned_ = std::move(reader);
}

IniReader::IniReader(std::shared_ptr<Stream> stream) : IniReader(std::move(stream), Encoding::Utf8()) {}

IniReader::IniReader(std::shared_ptr<Stream> stream, const Encoding& encoding) {
  auto reader = OpenStream(std::move(stream), encoding);
  streamReader_ = reader.get();
  input_ = reader.get();
  owned_ = std::move(reader);
}

// The stream comes by reference, so no ownership is shared here and the caller must keep it alive
// while reading.
IniReader::IniReader(Stream& stream) {
  auto reader = std::make_shared<StreamReader>(stream, Encoding::Utf8(), true);
  streamReader_ = reader.get();
  input_ = reader.get();
  owned_ = std::move(reader);
}

IniReader::IniReader(std::shared_ptr<TextReader> reader) {
  if (!reader) throw ArgumentNullException(u"reader");
  // The cast gives null for other kinds of reader; CurrentEncoding then falls back to UTF-8.
  streamReader_ = dynamic_cast<StreamReader*>(reader.get());
  input_ = reader.get();
  owned_ = std::move(reader);
}

IniReader::~IniReader() {
  // Destructors are noexcept by default, so an exception leaving this one would end the program.
  try {
    Close();
  } catch (...) {
    // Closing a reader only releases it; a failure there has nothing to report to.
  }
}

std::shared_ptr<IniElement> IniReader::ParseLine(std::u16string_view line) {
  return Detail::ParseLine(line, *IniSettings::Current());
}

std::vector<std::shared_ptr<IniElement>> IniReader::ParseText(std::u16string_view text) {
  return Detail::ParseText(text, *IniSettings::Current());
}

TextReader& IniReader::Input() {
  if (!input_) throw ObjectDisposedException(u"IniReader");
  return *input_;
}

// The first break seen wins: "a\r\nb\n" records "\r\n". Text without a break leaves newLine_ as it
// was.
void IniReader::NoteLineBreak(std::u16string_view lineBreak) {
  if (newLineSeen_ || lineBreak.empty()) return;
  newLine_ = lineBreak;
  newLineSeen_ = true;
}

int IniReader::Next() {
  TextReader& input = Input();
  if (aheadAt_ < ahead_.size()) return ahead_[aheadAt_++];
  return input.Read();
}

int IniReader::PeekNext() {
  TextReader& input = Input();
  if (aheadAt_ < ahead_.size()) return ahead_[aheadAt_];
  return input.Peek();
}

std::u16string IniReader::RestOfInput() {
  TextReader& input = Input();
  std::u16string text = ahead_.substr(aheadAt_);
  ahead_.clear();
  aheadAt_ = 0;
  text += input.ReadToEnd();
  return text;
}

// Reads one line itself rather than through TextReader::ReadLine, to learn which line
// break the text uses. LF and CR LF end a line; a lone CR ends one only in a text with
// no LF at all, which the first lone CR before any LF decides by reading ahead.
std::optional<std::u16string> IniReader::ReadLine() {
  int c = Next();
  if (c < 0) return std::nullopt;
  std::u16string line;
  while (c >= 0) {
    if (c == u'\n') {
      breaks_ = Breaks::Lf;
      NoteLineBreak(u"\n");
      return line;
    }
    if (c == u'\r') {
      if (PeekNext() == u'\n') {
        Next();
        breaks_ = Breaks::Lf;
        NoteLineBreak(u"\r\n");
        return line;
      }
      if (breaks_ == Breaks::Unknown) {
        ahead_ = RestOfInput();
        breaks_ = Detail::BreaksAtCr(ahead_) ? Breaks::Cr : Breaks::Lf;
      }
      if (breaks_ == Breaks::Cr) {
        NoteLineBreak(u"\r");
        return line;
      }
    }
    line += static_cast<char16_t>(c);
    c = Next();
  }
  return line;
}

std::shared_ptr<IniElement> IniReader::ReadElement() {
  auto line = ReadLine();
  // At the end of input current_ keeps the last element, unlike in ReadToSection, which clears it.
  if (!line) return nullptr;
  current_ = Detail::ParseSplitLine(*line, *IniSettings::Current());
  return current_;
}

std::vector<std::shared_ptr<IniElement>> IniReader::ReadAll() {
  const std::u16string text = RestOfInput();
  if (breaks_ == Breaks::Unknown) breaks_ = Detail::BreaksAtCr(text) ? Breaks::Cr : Breaks::Lf;
  NoteLineBreak(Detail::FirstLineBreak(text));
  return Detail::ParseText(text, breaks_ == Breaks::Cr, *IniSettings::Current());
}

std::shared_ptr<IniSectionStart> IniReader::ReadToSection(std::u16string_view name) {
  const auto settings = IniSettings::Current();
  while (auto line = ReadLine()) {
    const std::u16string_view trimmed = TrimView(*line);
    if (!IniSectionStart::IsSectionStart(trimmed, *settings)) continue;
    // The test uses the trimmed line, but the parser gets the whole one, with its outer white
    // space.
    auto section = Detail::ParseSplitSectionStart(*line, *settings);
    if (NamesMatch(section->SectionName(), name, *settings)) {
      current_ = section;
      return section;
    }
  }
  current_ = nullptr;
  return nullptr;
}

std::vector<std::shared_ptr<IniElement>> IniReader::ReadSection() {
  if (!current_ || current_->Kind() != IniElementKind::SectionStart)
    throw InvalidOperationException(u"ReadSection needs a section line as the current element.");
  const auto settings = IniSettings::Current();
  std::vector<std::shared_ptr<IniElement>> result{current_};
  std::u16string joined;
  bool any = false;
  while (auto line = ReadLine()) {
    if (IniSectionStart::IsSectionStart(TrimView(*line), *settings)) {
      current_ = Detail::ParseSplitSectionStart(*line, *settings);
      break;
    }
    joined += *line;
    joined += u'\n';
    any = true;
  }
  // Parsed as one text so that grouping applies: each line followed by a line break,
  // the last break dropped, except when the text is that one break alone (a single empty
  // line, which then reads as two blank lines). No lines means no elements (the empty
  // text would parse as one blank line). The lines hold no line break of the input's own,
  // so a CR in them is text.
  if (any) {
    if (joined.size() > 1) joined.pop_back();
    for (auto& element : Detail::ParseText(joined, false, *settings))
      result.push_back(std::move(element));
  }
  return result;
}

std::vector<std::shared_ptr<IniKeyValue>> IniReader::ReadKeyValues() {
  std::vector<std::shared_ptr<IniKeyValue>> keys;
  // ReadSection's precondition applies here too, and the whole section is consumed, including
  // elements that are not keys.
  for (auto& element : ReadSection())
    if (element->Kind() == IniElementKind::KeyValue)
      keys.push_back(std::static_pointer_cast<IniKeyValue>(element));
  return keys;
}

std::shared_ptr<IniKeyValue> IniReader::ReadKey(std::u16string_view name, bool acrossSections) {
  const auto settings = IniSettings::Current();
  while (auto line = ReadLine()) {
    const std::u16string_view trimmed = TrimView(*line);
    // Comments are dropped first, so with the default markers ";a=1" is never tested as a key.
    if (IniSettings::StartsWithAny(Detail::TrimStartView(*line), settings->CommentChars()))
      continue;
    if (IniSectionStart::IsSectionStart(trimmed, *settings)) {
      if (acrossSections) continue;
      return nullptr;
    }
    if (!IniKeyValue::IsKeyValue(trimmed, *settings)) continue;
    auto key = Detail::ParseSplitKeyValue(*line, *settings);
    if (NamesMatch(key->Key(), name, *settings)) return key;
  }
  return nullptr;
}

const Encoding& IniReader::CurrentEncoding() const noexcept {
  return streamReader_ ? streamReader_->CurrentEncoding() : Encoding::Utf8();
}

void IniReader::Close() {
  if (!input_) return;
  input_ = nullptr;
  ahead_.clear();
  aheadAt_ = 0;
  streamReader_ = nullptr;
  auto owned = std::move(owned_);
  if (owned) owned->Close();
}

}  // namespace Calvaron::Framework
