/*
 * Forwards the static logging calls to the logger that Globals::Logger() gives at the moment of
 * the call; nothing here keeps that logger between calls. An error reaches the logger as a
 * pointer, with null for "no error". The overloads taking an exception_ptr first unpack it through
 * WithError, so the pointer is valid only while the logger's method runs. Debug is the exception:
 * its logger method takes no error, so the error's text is joined to the message before the call.
 * Scopes are accepted but have no effect.
 */
#include <calvaron/foundation/log.h>

#include <calvaron/platform/exceptions.h>

#include <utility>

namespace Calvaron::Framework {

namespace {

// Runs `write` with the standard error behind `error`, or with a stand-in for an error
// of another type; a null pointer means no error.
template <class F>
void WithError(const std::exception_ptr& error, F&& write) {
  if (!error) {
    write(nullptr);
    return;
  }
  try {
    // Rethrowing is the standard way to look inside an exception_ptr. The object is sure to live
    // only until the handler ends, so `write` runs within the handler and must not keep the
    // pointer. If `write` itself throws, the handlers beside it do not catch that; it goes on to
    // the caller.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    write(&e);
  } catch (...) {
    const Exception unknown(u"An error of unknown type.");
    write(&unknown);
  }
}

class NoScope final : public IDisposable {
 public:
  void Dispose() override {}
};

}  // namespace

void Log::Info(const Value& message) { Globals::Logger()->Info(message); }
void Log::Warn(const Value& message) { Globals::Logger()->Warn(message, nullptr); }
void Log::Error(const Value& message) { Globals::Logger()->Error(message, nullptr); }
void Log::Fatal(const Value& message) { Globals::Logger()->Fatal(message, nullptr); }

void Log::Warn(const Value& message, const std::exception& error) {
  Globals::Logger()->Warn(message, &error);
}
void Log::Error(const Value& message, const std::exception& error) {
  Globals::Logger()->Error(message, &error);
}
void Log::Fatal(const Value& message, const std::exception& error) {
  Globals::Logger()->Fatal(message, &error);
}

void Log::Warn(const Value& message, const std::exception_ptr& error) {
  const auto logger = Globals::Logger();
  WithError(error, [&](const std::exception* e) { logger->Warn(message, e); });
}
void Log::Error(const Value& message, const std::exception_ptr& error) {
  const auto logger = Globals::Logger();
  WithError(error, [&](const std::exception* e) { logger->Error(message, e); });
}
void Log::Fatal(const Value& message, const std::exception_ptr& error) {
  const auto logger = Globals::Logger();
  WithError(error, [&](const std::exception* e) { logger->Fatal(message, e); });
}

void Log::InfoFormatted(std::u16string_view format, std::span<const Value> args) {
  Globals::Logger()->InfoFormatted(format, args);
}
void Log::WarnFormatted(std::u16string_view format, std::span<const Value> args) {
  Globals::Logger()->WarnFormatted(format, args);
}
void Log::ErrorFormatted(std::u16string_view format, std::span<const Value> args) {
  Globals::Logger()->ErrorFormatted(format, args);
}
void Log::FatalFormatted(std::u16string_view format, std::span<const Value> args) {
  Globals::Logger()->FatalFormatted(format, args);
}

// Joins the parts that are not empty, with a separator only between them: "a", an empty value and
// "b" give "a", JoinSeparator, "b". No parts, or only empty ones, give an empty string.
std::u16string Log::Join(std::span<const Value> parts) {
  std::u16string text;
  for (const Value& part : parts) {
    if (part.IsEmpty()) continue;
    // The test is on the text so far, not on the index, so skipped leading parts leave no
    // separator at the front.
    if (!text.empty()) text += JoinSeparator;
    text += part.ToString();
  }
  return text;
}

bool Log::IsDebugEnabled() { return Globals::Logger()->IsDebugEnabled(); }
bool Log::IsInfoEnabled() { return Globals::Logger()->IsInfoEnabled(); }
bool Log::IsWarnEnabled() { return Globals::Logger()->IsWarnEnabled(); }
bool Log::IsErrorEnabled() { return Globals::Logger()->IsErrorEnabled(); }
bool Log::IsFatalEnabled() { return Globals::Logger()->IsFatalEnabled(); }

std::shared_ptr<IDisposable> Log::BeginScope(std::u16string_view /*name*/) {
  // All callers share one scope, made on first use. That works because Dispose does nothing and
  // the object holds no state, so disposing it repeatedly or from several threads has no effect.
  static const auto scope = std::make_shared<NoScope>();
  return scope;
}

void Log::Debug(const Value& message) { Globals::Logger()->Debug(message); }

// The joined text is built before the logger is called, whatever its level; a caller can test
// IsDebugEnabled first to spare that work.
void Log::Debug(const Value& message, const std::exception& error) {
  std::u16string text = message.ToString();
  text += DebugErrorSeparator;
  text += ILogger::ErrorText(error);
  Globals::Logger()->Debug(Value(std::move(text)));
}

void Log::Debug(const Value& message, const std::exception_ptr& error) {
  // Both branches run inside WithError, so `*e` is still alive when its text is copied into the
  // message.
  WithError(error, [&](const std::exception* e) {
    if (e != nullptr) {
      Debug(message, *e);
    } else {
      Debug(message);
    }
  });
}

void Log::DebugFormatted(std::u16string_view format, std::span<const Value> args) {
  Globals::Logger()->DebugFormatted(format, args);
}

void Log::DebugFormatted(std::u16string_view context, std::u16string_view format,
                         std::initializer_list<Value> args) {
  std::u16string combined(DebugContextStart);
  combined += context;
  combined += DebugContextEnd;
  combined += format;
  // The span only points at the list's elements, which live until the caller's full expression
  // ends, so they outlast this call.
  DebugFormatted(combined, std::span<const Value>(args.begin(), args.size()));
}

}  // namespace Calvaron::Framework
