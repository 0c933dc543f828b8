/// @file
/// `Log`: the static logging facade of the library and its clients. Every call goes to
/// the current logger of `Globals` (at start: time-stamped lines on the console).
///
/// @code
/// Log::Info(u"Starting");
/// Log::InfoFormatted(u"{0} files in {1}", count, folder);
/// Log::Warn(u"Copy failed:", path, reason);     // parts joined: "Copy failed: <path> <reason>"
/// try { ... } catch (const std::exception& e) { Log::Error(u"Import failed", e); }
///
/// CALVARON_LOG_DEBUG(u"cache size ", size);     // only without NDEBUG
/// CALVARON_LOG_DEBUG_FORMATTED(u"{0} hits", hits);
/// @endcode
///
/// The debug forms exist for calling code built with the debug switch, which is the
/// absence of `NDEBUG` (as for `assert`): write them through the `CALVARON_LOG_DEBUG`
/// and `CALVARON_LOG_DEBUG_FORMATTED` macros, which expand to nothing, arguments
/// unevaluated, when the calling code is built with `NDEBUG`. The functions behind the
/// macros always work.
///
/// Thread safety: all functions may be called from any thread; each call reads the
/// current logger once.
#pragma once

#include <calvaron/foundation/globals.h>
#include <calvaron/foundation/logger.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <array>
#include <exception>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Calvaron::Framework {

namespace Detail {
/// Whether `T` is an error argument (a standard error or an error pointer), which
/// selects the error-carrying forms rather than the several-parts forms.
template <class T>
inline constexpr bool IsLogErrorArgument =
    std::is_base_of_v<std::exception, std::remove_cvref_t<T>> ||
    std::is_same_v<std::exception_ptr, std::remove_cvref_t<T>> ||
    std::is_convertible_v<std::remove_cvref_t<T>, const std::exception*>;

template <class... P>
concept LogParts = sizeof...(P) >= 2 && !(IsLogErrorArgument<P> || ...);
}  // namespace Detail

/// The logging facade. Static only.
///
/// Messages are any `Value` (texts, numbers, objects; their text form is written). The
/// error of the error-carrying forms is a `std::exception` or an `std::exception_ptr`
/// (a null one means no error; an error not derived from `std::exception` is logged as
/// an error of unknown type). Errors of the logger propagate; formatted forms raise
/// `FormatException` for a format that does not fit its arguments, also when the level
/// is off.
class CALVARON_API Log final {
 public:
  Log() = delete;

  /// Between the parts that `Join` joins.
  static constexpr std::u16string_view JoinSeparator = u" ";
  /// Between the message and the error in `Debug(message, error)`.
  static constexpr std::u16string_view DebugErrorSeparator = u": ";
  /// Around the first text of the two-text `DebugFormatted`: the format is
  /// `DebugContextStart + context + DebugContextEnd + format`.
  static constexpr std::u16string_view DebugContextStart = u"[";
  static constexpr std::u16string_view DebugContextEnd = u"] ";

  static void Info(const Value& message);
  static void Warn(const Value& message);
  static void Error(const Value& message);
  static void Fatal(const Value& message);

  static void Warn(const Value& message, const std::exception& error);
  static void Error(const Value& message, const std::exception& error);
  static void Fatal(const Value& message, const std::exception& error);
  static void Warn(const Value& message, const std::exception_ptr& error);
  static void Error(const Value& message, const std::exception_ptr& error);
  static void Fatal(const Value& message, const std::exception_ptr& error);

  /// Several message parts: `Join`ed, then logged as one message.
  template <class... P>
    requires Detail::LogParts<P...>
  static void Info(const P&... parts) {
    Info(Value(JoinParts(parts...)));
  }
  template <class... P>
    requires Detail::LogParts<P...>
  static void Warn(const P&... parts) {
    Warn(Value(JoinParts(parts...)));
  }
  template <class... P>
    requires Detail::LogParts<P...>
  static void Error(const P&... parts) {
    Error(Value(JoinParts(parts...)));
  }
  template <class... P>
    requires Detail::LogParts<P...>
  static void Fatal(const P&... parts) {
    Fatal(Value(JoinParts(parts...)));
  }

  static void InfoFormatted(std::u16string_view format, std::span<const Value> args);
  static void WarnFormatted(std::u16string_view format, std::span<const Value> args);
  static void ErrorFormatted(std::u16string_view format, std::span<const Value> args);
  static void FatalFormatted(std::u16string_view format, std::span<const Value> args);
  template <class... A>
  static void InfoFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    InfoFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  static void WarnFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    WarnFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  static void ErrorFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    ErrorFormatted(format, std::span<const Value>(values));
  }
  template <class... A>
  static void FatalFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    FatalFormatted(format, std::span<const Value>(values));
  }

  /// The parts' text forms in order, `JoinSeparator` placed before each part whenever
  /// the text built so far is not empty; absent (empty `Value`) parts add nothing.
  static std::u16string Join(std::span<const Value> parts);
  static std::u16string Join(std::initializer_list<Value> parts) {
    return Join(std::span<const Value>(parts.begin(), parts.size()));
  }

  /// The current logger's level flags.
  static bool IsDebugEnabled();
  static bool IsInfoEnabled();
  static bool IsWarnEnabled();
  static bool IsErrorEnabled();
  static bool IsFatalEnabled();

  /// A scope named `name`: one shared object for every call; disposing it has no
  /// effect. Never null.
  static std::shared_ptr<IDisposable> BeginScope(std::u16string_view name);

  // ---- Debug forms: call them through CALVARON_LOG_DEBUG(_FORMATTED) ----------------

  /// Logs `message` at Debug level.
  static void Debug(const Value& message);
  /// Logs one Debug message: the message's text, `DebugErrorSeparator` and the error's
  /// text (`ILogger::ErrorText`).
  static void Debug(const Value& message, const std::exception& error);
  /// As above; a null `error` logs the message alone.
  static void Debug(const Value& message, const std::exception_ptr& error);
  /// Several parts: does nothing (the parts are not evaluated into text).
  template <class... P>
    requires Detail::LogParts<P...>
  static void Debug(const P&...) noexcept {}
  /// Logs the text of `format` with `args` at Debug level.
  static void DebugFormatted(std::u16string_view format, std::span<const Value> args);
  template <class... A>
  static void DebugFormatted(std::u16string_view format, const A&... args) {
    const std::array<Value, sizeof...(A)> values{Value(args)...};
    DebugFormatted(format, std::span<const Value>(values));
  }
  /// Logs at Debug level with the format `DebugContextStart + context + DebugContextEnd
  /// + format` (the context is part of the format, so braces in it must be doubled).
  static void DebugFormatted(std::u16string_view context, std::u16string_view format,
                             std::initializer_list<Value> args);

 private:
  template <class... P>
  static std::u16string JoinParts(const P&... parts) {
    const std::array<Value, sizeof...(P)> values{Value(parts)...};
    return Join(std::span<const Value>(values));
  }
};

}  // namespace Calvaron::Framework

#if !defined(NDEBUG)
/// `Log::Debug(...)` in calling code built without `NDEBUG`; otherwise nothing,
/// arguments unevaluated.
#define CALVARON_LOG_DEBUG(...) ::Calvaron::Framework::Log::Debug(__VA_ARGS__)
/// `Log::DebugFormatted(...)` in calling code built without `NDEBUG`; otherwise
/// nothing, arguments unevaluated.
#define CALVARON_LOG_DEBUG_FORMATTED(...) ::Calvaron::Framework::Log::DebugFormatted(__VA_ARGS__)
#else
#define CALVARON_LOG_DEBUG(...) static_cast<void>(0)
#define CALVARON_LOG_DEBUG_FORMATTED(...) static_cast<void>(0)
#endif
