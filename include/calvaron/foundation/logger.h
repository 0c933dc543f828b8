/// @file
/// Loggers: the `ILogger` contract, `TextWriterLogger` (time-stamped lines to a text
/// writer) and `ConsoleWriter` (a text writer to the console, standard output).
///
/// Most code logs through the static `Log` facade (log.h), which forwards to the
/// current logger of `Globals` (globals.h). A logger of one's own is an `ILogger`:
///
/// @code
/// auto text = std::make_shared<IO::StringWriter>();
/// auto logger = std::make_shared<TextWriterLogger>(text);
/// logger->SetIsDebugEnabled(false);
/// logger->InfoFormatted(u"{0} files copied", 12);
/// // text->ToString(): "<local date and time> | INFO 12 files copied\n"
/// @endcode
///
/// Five levels in rising severity: Debug, Info, Warn, Error, Fatal. A message is any
/// `Value`; its text form (`Value::ToString()`) is written. An error, where one is
/// given, is written on a line of its own in the form `ErrorText` gives.
#pragma once

#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/platform/value.h>

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace Calvaron::Framework {

/// A logger: five levels, each with a plain, an error-carrying (Warn and above) and a
/// formatted form, and a flag per level saying whether it is written.
///
/// Formatted forms use composite formatting (`Format`, numbered placeholders) in the
/// current culture; a format that does not fit its arguments raises `FormatException`,
/// also for a level that is off. An error is passed as a pointer that may be null (no
/// error). A logger used as the current logger of `Globals` is called from any thread,
/// so implementations must be thread-safe; the library's are.
class CALVARON_API ILogger {
 public:
  virtual ~ILogger() = default;

  /// Logs `message` at Debug level.
  virtual void Debug(const Value& message) = 0;
  /// Logs `message` at Info level.
  virtual void Info(const Value& message) = 0;
  /// Logs `message` and, when not null, `error` at Warn level.
  virtual void Warn(const Value& message, const std::exception* error) = 0;
  /// Logs `message` and, when not null, `error` at Error level.
  virtual void Error(const Value& message, const std::exception* error) = 0;
  /// Logs `message` and, when not null, `error` at Fatal level.
  virtual void Fatal(const Value& message, const std::exception* error) = 0;

  /// Logs the text of `format` with `args` (composite formatting) at the level.
  virtual void DebugFormatted(std::u16string_view format, std::span<const Value> args) = 0;
  virtual void InfoFormatted(std::u16string_view format, std::span<const Value> args) = 0;
  virtual void WarnFormatted(std::u16string_view format, std::span<const Value> args) = 0;
  virtual void ErrorFormatted(std::u16string_view format, std::span<const Value> args) = 0;
  virtual void FatalFormatted(std::u16string_view format, std::span<const Value> args) = 0;

  /// Whether the level is written.
  virtual bool IsDebugEnabled() const = 0;
  virtual bool IsInfoEnabled() const = 0;
  virtual bool IsWarnEnabled() const = 0;
  virtual bool IsErrorEnabled() const = 0;
  virtual bool IsFatalEnabled() const = 0;

  /// The forms without error: the error-carrying forms with a null error.
  void Warn(const Value& message) { Warn(message, nullptr); }
  void Error(const Value& message) { Error(message, nullptr); }
  void Fatal(const Value& message) { Fatal(message, nullptr); }
  /// The error-carrying forms with an error held by reference.
  void Warn(const Value& message, const std::exception& error) { Warn(message, &error); }
  void Error(const Value& message, const std::exception& error) { Error(message, &error); }
  void Fatal(const Value& message, const std::exception& error) { Fatal(message, &error); }

  /// The formatted forms with the arguments listed in the call.
  template <class... A>
  void DebugFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    DebugFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  void InfoFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    InfoFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  void WarnFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    WarnFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  void ErrorFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    ErrorFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  void FatalFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    FatalFormatted(format, std::span<const Value>(values));
  }

  /// The text form of an error: its type name and message (`Exception::Message()`, or
  /// `what()` of other standard errors), followed by " ---> " and the text of its inner
  /// error, if any, in turn. Never raises.
  static std::u16string ErrorText(const std::exception& error) noexcept;

 protected:
  ILogger() = default;
  ILogger(const ILogger&) = default;
  ILogger& operator=(const ILogger&) = default;
};

/// A logger that writes time-stamped lines to a text writer.
///
/// An entry is one line: the current local date and time in the current culture's
/// general form ("G"), `TimeSeparator`, then the message's text, which at Info level
/// and above starts with the level's prefix (`InfoPrefix` ...; Debug has none). An
/// absent message at Debug writes nothing; at the other levels the prefix alone. An
/// error adds a second line of the same shape holding `ILogger::ErrorText(error)`.
/// Each line reaches the writer as one `Write` of the text and the writer's `NewLine`.
///
/// Thread-safe: writes to the writer are serialised by the logger, and the level flags
/// may be changed from any thread. Errors of the writer propagate to the code that
/// logged.
class CALVARON_API TextWriterLogger : public Object, public ILogger {
 public:
  /// Between the time stamp and the message.
  static constexpr std::u16string_view TimeSeparator = u" | ";
  /// The level prefixes, joined to the message before it is written.
  static constexpr std::u16string_view InfoPrefix = u"INFO ";
  static constexpr std::u16string_view WarnPrefix = u"WARN ";
  static constexpr std::u16string_view ErrorPrefix = u"ERROR ";
  static constexpr std::u16string_view FatalPrefix = u"FATAL ";

  /// A logger writing to `writer`, all levels on. Raises `ArgumentNullException` when
  /// `writer` is null. The logger shares ownership of the writer and never closes it.
  explicit TextWriterLogger(std::shared_ptr<IO::TextWriter> writer);
  ~TextWriterLogger() override;

  /// The writer the logger writes to.
  const std::shared_ptr<IO::TextWriter>& Writer() const noexcept { return writer_; }

  using ILogger::DebugFormatted;
  using ILogger::Error;
  using ILogger::ErrorFormatted;
  using ILogger::Fatal;
  using ILogger::FatalFormatted;
  using ILogger::InfoFormatted;
  using ILogger::Warn;
  using ILogger::WarnFormatted;

  void Debug(const Value& message) override;
  void Info(const Value& message) override;
  void Warn(const Value& message, const std::exception* error) override;
  void Error(const Value& message, const std::exception* error) override;
  void Fatal(const Value& message, const std::exception* error) override;

  /// Format first (raising `FormatException` even when the level is off), then log.
  void DebugFormatted(std::u16string_view format, std::span<const Value> args) override;
  void InfoFormatted(std::u16string_view format, std::span<const Value> args) override;
  void WarnFormatted(std::u16string_view format, std::span<const Value> args) override;
  void ErrorFormatted(std::u16string_view format, std::span<const Value> args) override;
  void FatalFormatted(std::u16string_view format, std::span<const Value> args) override;

  bool IsDebugEnabled() const override { return debug_.load(std::memory_order_relaxed); }
  bool IsInfoEnabled() const override { return info_.load(std::memory_order_relaxed); }
  bool IsWarnEnabled() const override { return warn_.load(std::memory_order_relaxed); }
  bool IsErrorEnabled() const override { return error_.load(std::memory_order_relaxed); }
  bool IsFatalEnabled() const override { return fatal_.load(std::memory_order_relaxed); }
  /// Switch a level on or off.
  void SetIsDebugEnabled(bool value) noexcept { debug_.store(value, std::memory_order_relaxed); }
  void SetIsInfoEnabled(bool value) noexcept { info_.store(value, std::memory_order_relaxed); }
  void SetIsWarnEnabled(bool value) noexcept { warn_.store(value, std::memory_order_relaxed); }
  void SetIsErrorEnabled(bool value) noexcept { error_.store(value, std::memory_order_relaxed); }
  void SetIsFatalEnabled(bool value) noexcept { fatal_.store(value, std::memory_order_relaxed); }

 private:
  void WriteEntry(const Value& message, const std::exception* error);
  void WritePrefixed(std::u16string_view prefix, const Value& message,
                     const std::exception* error);

  std::shared_ptr<IO::TextWriter> writer_;
  std::mutex mutex_;
  std::atomic<bool> debug_{true};
  std::atomic<bool> info_{true};
  std::atomic<bool> warn_{true};
  std::atomic<bool> error_{true};
  std::atomic<bool> fatal_{true};
};

/// A text writer to the console (the process's standard output), in UTF-8. It reports
/// UTF-16 as its encoding, the encoding of the text it takes.
///
/// Each `Write` reaches the console as one piece, so whole lines written at once (as
/// `TextWriterLogger` writes them) never interleave with those of other threads or
/// other console writers. Output is flushed after every text that ends a line.
/// Thread-safe. Closing the writer does not close the console.
class CALVARON_API ConsoleWriter : public IO::TextWriter {
 public:
  ConsoleWriter();
  ~ConsoleWriter() override;

  /// `Encoding::Utf16LE()`.
  const IO::Encoding& GetEncoding() const override;
  /// Writes one character; a high surrogate waits for its partner.
  void Write(char16_t value) override;
  /// Writes a text (a range of characters).
  void Write(std::u16string_view text) override;
  using IO::TextWriter::WriteLine;
  /// Writes the line end and flushes.
  void WriteLine() override;
  /// Flushes standard output.
  void Flush() override;

 private:
  void WriteUtf8(std::u16string_view text);

  std::mutex mutex_;
  char16_t pendingHigh_ = 0;
};

}  // namespace Calvaron::Framework
