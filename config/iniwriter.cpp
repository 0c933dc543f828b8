/*
 * Turns INI elements, sections and whole documents into text and sends it to a stream, a borrowed
 * writer or a file. Elements pass through Accept, which may reformat or drop them, then Write,
 * which adds line breaks, then Emit, which picks the destination. A writer opened on a path
 * without append collects its text in memory and replaces the file in Close; the other forms write
 * straight to output_. After Close, further output raises ObjectDisposedException.
 */
#include <calvaron/config/iniwriter.h>

#include <calvaron/config/inidocument.h>
#include <calvaron/config/inisection.h>
#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>

#include <exception>
#include <mutex>
#include <utility>

#include "initext.h"

namespace Calvaron::Framework {

using IO::Encoding;
using IO::File;
using IO::Stream;
using IO::StreamWriter;
using IO::TextWriter;

namespace {

// The match is exact: the empty text and "\n\r" are refused.
void RequireLineBreak(std::u16string_view value) {
  if (value != u"\n" && value != u"\r\n" && value != u"\r")
    throw ArgumentException(u"A line break is \"\\n\", \"\\r\\n\" or \"\\r\".", u"value");
}

}  // namespace

IniWriter::IniWriter(std::u16string_view path, bool append, const Encoding& encoding)
    : encoding_(&encoding), exceptionsAtStart_(std::uncaught_exceptions()) {
  if (append) {
    auto writer = std::make_shared<StreamWriter>(path, true, encoding);
    // The raw pointer stays valid after the move below, because owned_ takes over the same object.
    output_ = writer.get();
    owned_ = std::move(writer);
  } else {
    // Checked now, so a bad path fails here and not at Close().
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
      throw ArgumentException(u"The path is empty or holds U+0000.", u"path");
    path_ = path;
    // From here on text gathers in pending_, and the existing file is not touched before Close.
    // The encoding is held by pointer and first used then, so it must live that long.
    replacing_ = true;
  }
}

IniWriter::IniWriter(std::shared_ptr<Stream> stream, const Encoding& encoding, bool leaveOpen)
    : encoding_(&encoding) {
  if (!stream) throw ArgumentNullException(u"stream");
  auto writer = std::make_shared<StreamWriter>(std::move(stream), encoding, -1, leaveOpen);
  output_ = writer.get();
  owned_ = std::move(writer);
}

// Just a reference is handed on, so the stream must outlive this writer.
IniWriter::IniWriter(Stream& stream, const Encoding& encoding) : encoding_(&encoding) {
  auto writer = std::make_shared<StreamWriter>(stream, encoding);
  output_ = writer.get();
  owned_ = std::move(writer);
}

// owned_ stays empty, which is how Close knows to flush the borrowed writer and leave it open.
IniWriter::IniWriter(TextWriter& writer) : output_(&writer), encoding_(&writer.GetEncoding()) {}

// Comparing counts, not testing for a running exception, lets a writer work inside cleanup code:
// created and destroyed while one exception unwinds, it sees 1 and 1 and still saves.
IniWriter::~IniWriter() {
  // A replacing writer destroyed by an exception has probably written only part of
  // what it was meant to: the file stays as it was.
  if (replacing_ && !closed_ && std::uncaught_exceptions() > exceptionsAtStart_) return;
  try {
    Close();
  } catch (...) {
    // An exception leaving a destructor would end the program, so it is reported instead. Call
    // Close directly to receive it.
    ErrorReport::Report(std::current_exception());
  }
}

void IniWriter::SetNewLine(std::u16string_view value) {
  RequireLineBreak(value);
  newLine_ = value;
}

TextWriter& IniWriter::Output() {
  if (closed_ || (!replacing_ && !output_)) throw ObjectDisposedException(u"IniWriter");
  return *output_;
}

// Formatting comes first, so the checks see the formatted element, and even an element that is
// then dropped may have been changed.
bool IniWriter::Accept(IniElement& element, const IniSettingsSnapshot& settings) {
  if (!settings.Has(IniFlags::PreserveFormatting)) element.FormatDefault(settings);
  if (element.Kind() == IniElementKind::BlankLine && !settings.Has(IniFlags::AllowBlankLines))
    return false;
  if (element.Kind() == IniElementKind::KeyValue && !settings.Has(IniFlags::AllowEmptyValues) &&
      static_cast<const IniKeyValue&>(element).Value().empty())
    return false;
  return true;
}

void IniWriter::Emit(std::u16string_view text) {
  if (replacing_) {
    if (closed_) throw ObjectDisposedException(u"IniWriter");
    pending_ += text;
  } else {
    Output().Write(text);
  }
}

void IniWriter::Write(const IniElement& element, std::u16string_view newLine, bool breakBefore,
                      bool breakAfter) {
  const std::u16string& line = element.Line();
  std::u16string text;
  text.reserve(line.size() + 2 * newLine.size());
  if (breakBefore) text += newLine;
  if (newLine == u"\n") {
    text += line;
  } else {
    // A '\n' inside the line takes the chosen line break too: "a\nb" with "\r\n" becomes "a\r\nb".
    for (const char16_t c : line) {
      if (c == u'\n')
        text += newLine;
      else
        text += c;
    }
  }
  if (breakAfter) text += newLine;
  Emit(text);
}

void IniWriter::WriteElement(IniElement& element) {
  const auto settings = IniSettings::Current();
  if (Accept(element, *settings)) Write(element, newLine_);
}

void IniWriter::WriteElements(const std::vector<std::shared_ptr<IniElement>>& elements) {
  // One snapshot serves the whole list, so a change of settings midway cannot treat its elements
  // differently.
  const auto settings = IniSettings::Current();
  for (const auto& element : elements)
    if (element && Accept(*element, *settings)) Write(*element, newLine_);
}

void IniWriter::WriteDocument(const IniDocument& document) {
  const auto settings = IniSettings::Current();
  std::lock_guard lock(document.writeMutex_);
  // Each line break is written before the line that follows it, so the last line gets
  // one only when the document's text ended with one.
  bool first = true;
  // Dropped elements leave first alone: if the first of three lines is dropped, the second is
  // written without a break before it. When all are dropped, nothing is written, not even the
  // final break.
  for (const auto& element : document.elements_) {
    if (!Accept(*element, *settings)) continue;
    Write(*element, document.newLine_, !first, false);
    first = false;
  }
  if (!first && document.finalNewLine_) Emit(document.newLine_);
}

void IniWriter::WriteSection(const IniSection& section) {
  IniDocument* document = section.Document();
  if (!document) throw ObjectDisposedException(u"IniSection");
  const auto settings = IniSettings::Current();
  std::lock_guard lock(document->writeMutex_);
  const auto& elements = document->elements_;
  // Positions are looked up under the lock, since they are used as indexes into elements_ below.
  int position = document->SectionLineIndex(section);
  if (position < 0) {
    // The nameless section has no line: its lines start at its first body element.
    if (section.Elements().empty()) return;
    position = document->IndexOf(section.Elements().front().get());
    if (position < 0) return;
  } else {
    IniElement& start = *elements[static_cast<std::size_t>(position)];
    if (Accept(start, *settings)) Write(start, document->newLine_);
    ++position;
  }
  // The section ends at the next section line or the end of the document. Each line is followed by
  // the document's own line break, not by newLine_.
  for (auto i = static_cast<std::size_t>(position); i < elements.size(); ++i) {
    IniElement& element = *elements[i];
    if (element.Kind() == IniElementKind::SectionStart) break;
    if (Accept(element, *settings)) Write(element, document->newLine_);
  }
}

void IniWriter::Flush() {
  if (replacing_) return;
  Output().Flush();
}

void IniWriter::Close() {
  if (closed_) return;
  // Set before any work, so a Close that fails is not tried again by the destructor.
  closed_ = true;
  if (replacing_) {
    std::u16string text = std::move(pending_);
    const Encoding& encoding = *encoding_;
    File::WriteAtomically(path_, [&](Stream& stream) {
      StreamWriter writer(stream, encoding);
      writer.Write(text);
      // Closed inside the callback, so that buffered text reaches the stream before the
      // replacement goes on.
      writer.Close();
    });
    return;
  }
  TextWriter* output = output_;
  output_ = nullptr;
  auto owned = std::move(owned_);
  if (owned)
    owned->Close();
  else if (output)
    output->Flush();
}

}  // namespace Calvaron::Framework
