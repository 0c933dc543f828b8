/*
 * Turns log calls into time-stamped lines on a text writer, and provides a writer that sends
 * UTF-16 text to standard output as UTF-8. A formatted call becomes a plain call of its level,
 * which tests whether the level is on and then hands over to WriteEntry, for all levels but Debug
 * by way of WritePrefixed. WriteEntry alone takes the logger's lock and touches the writer. The
 * console writer has a lock of its own, which guards a high surrogate held back from one write to
 * the next, so that a pair split over two calls is still encoded as one character.
 */
#include <calvaron/foundation/logger.h>

#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/text.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>

namespace Calvaron::Framework {

namespace {

// Gives the dynamic type's readable name: typeid on a reference to a polymorphic type sees the
// object's real class, not std::exception.
std::u16string TypeNameOf(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free below, which accepts null.
  // When demangling fails, the mangled name is used instead.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::u16string name = FromUtf8(status == 0 && demangled ? demangled : mangled);
  std::free(demangled);
  return name;
}

std::u16string MessageOf(const std::exception& error) {
  // The library's own exceptions give their message directly; others offer only what(), whose
  // bytes are read as UTF-8.
  if (const auto* library = dynamic_cast<const Exception*>(&error)) return library->Message();
  return FromUtf8(error.what());
}

// Bounds the inner-error chain, so a cycle built by hand cannot loop forever.
constexpr int MaxInnerErrors = 32;

}  // namespace

// --- ILogger ---------------------------------------------------------------------------

std::u16string ILogger::ErrorText(const std::exception& error) noexcept {
  try {
    std::u16string text = TypeNameOf(error) + u": " + MessageOf(error);
    const auto* library = dynamic_cast<const Exception*>(&error);
    std::exception_ptr inner = library ? library->InnerException() : nullptr;
    // Appends up to MaxInnerErrors inner errors after the outer one, so A caused by B reads "A:
    // message ---> B: message". The chain ends early at an error that is not a library Exception,
    // since only that type can name an inner error.
    for (int depth = 0; inner && depth < MaxInnerErrors; ++depth) {
      text += u" ---> ";
      try {
        std::rethrow_exception(inner);
      } catch (const std::exception& e) {
        text += TypeNameOf(e) + u": " + MessageOf(e);
        const auto* next = dynamic_cast<const Exception*>(&e);
        // Replacing `inner` here is possible because the exception being handled stays alive until
        // its handler ends, even if `inner` held the last other reference.
        inner = next ? next->InnerException() : nullptr;
      } catch (...) {
        text += u"an error of unknown type";
        inner = nullptr;
      }
    }
    return text;
  } catch (...) {
    // Only allocation can fail above; the log line then carries no error text.
    return std::u16string();
  }
}

// --- TextWriterLogger ------------------------------------------------------------------

TextWriterLogger::TextWriterLogger(std::shared_ptr<IO::TextWriter> writer)
    : writer_(std::move(writer)) {
  // Null is refused here, so WriteEntry can use writer_ without a test.
  if (!writer_) throw ArgumentNullException(u"writer");
}

TextWriterLogger::~TextWriterLogger() = default;

void TextWriterLogger::WriteEntry(const Value& message, const std::exception* error) {
  // Debug passes its message on unchanged and without an error, so an empty debug message writes
  // nothing at all.
  if (message.IsEmpty() && error == nullptr) return;
  // Texts are made before the lock (a message's ToString may run client code); the
  // time stamp is taken once, so an entry's two lines carry the same one.
  const std::u16string stamp =
      DateTime::Now().ToString(u"G", CultureInfo::CurrentCulture()) + std::u16string(TimeSeparator);
  const std::u16string messageText = message.IsEmpty() ? std::u16string() : message.ToString();
  const std::u16string errorText = error != nullptr ? ErrorText(*error) : std::u16string();
  std::lock_guard lock(mutex_);
  std::u16string lines;
  // Message and error go out in a single Write under the lock, so another thread's entry through
  // this logger cannot come between the two lines.
  if (!message.IsEmpty()) lines += stamp + messageText + writer_->NewLine();
  if (error != nullptr) lines += stamp + errorText + writer_->NewLine();
  writer_->Write(lines);
}

// The callers have already tested the level; this method writes whatever it is given.
void TextWriterLogger::WritePrefixed(std::u16string_view prefix, const Value& message,
                                     const std::exception* error) {
  std::u16string text(prefix);
  if (!message.IsEmpty()) text += message.ToString();
  WriteEntry(Value(std::move(text)), error);
}

void TextWriterLogger::Debug(const Value& message) {
  if (IsDebugEnabled()) WriteEntry(message, nullptr);
}

// The level is tested before the message's ToString runs, so a message for a disabled level is
// never converted.
void TextWriterLogger::Info(const Value& message) {
  if (IsInfoEnabled()) WritePrefixed(InfoPrefix, message, nullptr);
}

void TextWriterLogger::Warn(const Value& message, const std::exception* error) {
  if (IsWarnEnabled()) WritePrefixed(WarnPrefix, message, error);
}

void TextWriterLogger::Error(const Value& message, const std::exception* error) {
  if (IsErrorEnabled()) WritePrefixed(ErrorPrefix, message, error);
}

void TextWriterLogger::Fatal(const Value& message, const std::exception* error) {
  if (IsFatalEnabled()) WritePrefixed(FatalPrefix, message, error);
}

// The text is formatted before Debug tests the level, so a formatted call pays for formatting even
// when the level is off. The other formatted methods work the same way.
void TextWriterLogger::DebugFormatted(std::u16string_view format, std::span<const Value> args) {
  Debug(Value(Format(format, args)));
}

void TextWriterLogger::InfoFormatted(std::u16string_view format, std::span<const Value> args) {
  Info(Value(Format(format, args)));
}

void TextWriterLogger::WarnFormatted(std::u16string_view format, std::span<const Value> args) {
  Warn(Value(Format(format, args)), nullptr);
}

void TextWriterLogger::ErrorFormatted(std::u16string_view format, std::span<const Value> args) {
  Error(Value(Format(format, args)), nullptr);
}

void TextWriterLogger::FatalFormatted(std::u16string_view format, std::span<const Value> args) {
  Fatal(Value(Format(format, args)), nullptr);
}

// --- ConsoleWriter ---------------------------------------------------------------------

ConsoleWriter::ConsoleWriter() = default;

ConsoleWriter::~ConsoleWriter() = default;

const IO::Encoding& ConsoleWriter::GetEncoding() const { return IO::Encoding::Utf16LE(); }

// Both Write overloads call this with mutex_ held. The early return also protects text.back()
// below, which needs at least one character.
void ConsoleWriter::WriteUtf8(std::u16string_view text) {
  if (text.empty()) return;
  const std::string bytes = ToUtf8(text);
  // One fwrite per text: stdio locks the stream for the call, so texts of different
  // threads and writers never interleave.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // Only text ending in a newline is flushed; a partial line may stay in the stdio buffer until a
  // later newline or Flush.
  if (text.back() == u'\n') std::fflush(stdout);
}

void ConsoleWriter::Write(char16_t value) {
  ThrowIfClosed();
  std::lock_guard lock(mutex_);
  // Zero means that nothing is held back, which is unambiguous because zero is not a surrogate.
  // Example: Write(0xD83D) outputs nothing and holds the unit; Write(0xDE00) then completes the
  // pair, which goes out as one four-byte UTF-8 sequence.
  if (pendingHigh_ != 0) {
    const char16_t pair[2] = {pendingHigh_, value};
    pendingHigh_ = 0;
    if (value >= 0xDC00 && value <= 0xDFFF) {
      WriteUtf8(std::u16string_view(pair, 2));
      return;
    }
    WriteUtf8(std::u16string_view(pair, 1));  // a lone high surrogate becomes U+FFFD
  }
  // This also runs after a lone high surrogate was written above, so a second high surrogate in a
  // row is held in its turn.
  if (value >= 0xD800 && value <= 0xDBFF) {
    pendingHigh_ = value;
    return;
  }
  WriteUtf8(std::u16string_view(&value, 1));
}

void ConsoleWriter::Write(std::u16string_view text) {
  ThrowIfClosed();
  if (text.empty()) return;
  std::lock_guard lock(mutex_);
  // Declared outside the `if` because `text` may point into it until the end of the method.
  std::u16string joined;
  if (pendingHigh_ != 0) {
    joined.reserve(text.size() + 1);
    joined += std::exchange(pendingHigh_, char16_t{0});
    joined += text;
    text = joined;
  }
  // `text` has at least one unit here, as empty input returned earlier. If that unit is a high
  // surrogate, removing it leaves an empty view, which WriteUtf8 ignores.
  if (const char16_t last = text.back(); last >= 0xD800 && last <= 0xDBFF) {
    pendingHigh_ = last;
    text.remove_suffix(1);
  }
  WriteUtf8(text);
}

void ConsoleWriter::WriteLine() { Write(std::u16string_view(NewLine())); }

// A held high surrogate stays held, as its other half may come with the next write.
void ConsoleWriter::Flush() {
  ThrowIfClosed();
  std::fflush(stdout);
}

}  // namespace Calvaron::Framework
