/*
 * Turns a failed contract into either an exception or a message on the assertion channel, as one
 * process-wide flag decides. ContractFailed reads the flag at the moment of failure, while
 * ContractTraced reports whatever the flag says. Both report through ReportFailure, which takes
 * its wording from the texts of the contract family.
 */
#include <calvaron/foundation/assertionchannel.h>
#include <calvaron/foundation/check.h>
#include <calvaron/foundation/exceptions.h>

#include <atomic>
#include <string>
#include <utility>

namespace Calvaron::Framework {

namespace {

// Relaxed access is enough because the flag publishes no other data.
std::atomic<bool> useAssertions{false};

struct FamilyTexts {
  std::u16string_view prefix;        // reporting path: prefix + message
  std::u16string_view defaultText;   // raising path and one-argument reports
};

// The default texts equal the default messages of the error types (exceptions.cpp).
constexpr FamilyTexts Texts(Detail::ContractFamily family) noexcept {
  switch (family) {
    case Detail::ContractFamily::Precondition:
      return {u"Precondition failed: ", u"Precondition failed."};
    case Detail::ContractFamily::Postcondition:
      return {u"Postcondition failed: ", u"Postcondition failed."};
    case Detail::ContractFamily::Invariant:
      return {u"Invariant failed: ", u"Invariant failed."};
    // Assertion shares the return after the switch, which also serves a value outside the enum.
    case Detail::ContractFamily::Assertion:
      break;
  }
  return {u"Assertion failed: ", u"Assertion failed."};
}

void ReportFailure(Detail::ContractFamily family,
                   std::optional<std::u16string_view> message) noexcept {
  const FamilyTexts texts = Texts(family);
  if (!message) {
    AssertionChannel::Report(false, texts.defaultText);
    return;
  }
  try {
    // A precondition with the message "x > 0" is reported as "Precondition failed: x > 0"; a
    // message that is present but empty leaves just the prefix.
    std::u16string text;
    text.reserve(texts.prefix.size() + message->size());
    text.append(texts.prefix).append(*message);
    AssertionChannel::Report(false, text);
  } catch (...) {
    // Out of memory while joining the text: the report still gets through, unjoined.
    AssertionChannel::Report(false, texts.defaultText);
  }
}

template <typename Error>
[[noreturn]] void Raise(std::optional<std::u16string_view> message, std::exception_ptr inner) {
  if (!message) throw Error();
  throw Error(std::u16string(*message), std::move(inner));
}

}  // namespace

bool Check::UseAssertions() noexcept { return useAssertions.load(std::memory_order_relaxed); }

void Check::SetUseAssertions(bool value) noexcept {
  useAssertions.store(value, std::memory_order_relaxed);
}

namespace Detail {

void ContractFailed(ContractFamily family, std::optional<std::u16string_view> message,
                    std::exception_ptr inner) {
  // Reporting returns to the caller, so the code after the failed check still runs, and inner is
  // not passed on.
  if (Check::UseAssertions()) {
    ReportFailure(family, message);
    return;
  }
  // Raise is [[noreturn]], so no case falls into the next. The exception carries the bare message,
  // without the prefix used in reports.
  switch (family) {
    case ContractFamily::Precondition:
      Raise<PreconditionException>(message, std::move(inner));
    case ContractFamily::Postcondition:
      Raise<PostconditionException>(message, std::move(inner));
    case ContractFamily::Invariant:
      Raise<InvariantException>(message, std::move(inner));
    case ContractFamily::Assertion:
      break;
  }
  Raise<AssertionException>(message, std::move(inner));
}

void ContractTraced(ContractFamily family, std::optional<std::u16string_view> message) noexcept {
  ReportFailure(family, message);
}

}  // namespace Detail

}  // namespace Calvaron::Framework
