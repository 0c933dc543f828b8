/// @file
/// Error types of the contract checks, and the two errors that client code raises.
///
/// `DesignByContractException` is the common base of the four contract-check errors
/// (`PreconditionException`, `PostconditionException`, `InvariantException`,
/// `AssertionException`); a handler for it catches all four. It cannot be raised by
/// itself: its constructors are open to subclasses only. `ImpossibleException` marks a
/// state that cannot occur and derives from `Exception` directly, so a handler for
/// `ApplicationException` does not swallow it. `UserCancelException` lets client code
/// abandon an operation that the user cancelled. The library raises none of these on its
/// own account; the contract errors come from `Check` (see check.h).
///
/// @code
/// try {
///   Check::Require(count >= 0, u"count must not be negative");
/// } catch (const DesignByContractException& e) {
///   log(e.Message());   // "count must not be negative"
/// }
/// @endcode
#pragma once

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>

#include <exception>
#include <string>

namespace Calvaron::Framework {

/// Base of the contract-check errors. Only subclasses can make one.
class CALVARON_API DesignByContractException : public ApplicationException {
 public:
  ~DesignByContractException() override;
  DesignByContractException(const DesignByContractException&) = default;
  DesignByContractException& operator=(const DesignByContractException&) = default;

 protected:
  /// An error with the general contract-violation text.
  DesignByContractException();
  /// An error with `message` (kept unchanged) and an optional inner error.
  explicit DesignByContractException(std::u16string message,
                                     std::exception_ptr inner = nullptr);
};

/// A precondition (`Check::Require`) failed. The default message is the precondition
/// default text.
CALVARON_DECLARE_EXCEPTION(PreconditionException, DesignByContractException);
/// A postcondition (`Check::Ensure`) failed. The default message is the postcondition
/// default text.
CALVARON_DECLARE_EXCEPTION(PostconditionException, DesignByContractException);
/// A class invariant (`Check::Invariant`) failed. The default message is the invariant
/// default text.
CALVARON_DECLARE_EXCEPTION(InvariantException, DesignByContractException);
/// An assertion (`Check::Assert`) failed. The default message is the assertion default
/// text.
CALVARON_DECLARE_EXCEPTION(AssertionException, DesignByContractException);

/// Raised by client code where control can never arrive (an enumerator that cannot
/// occur, a loop that always returns). Derives from `Exception`, not from
/// `ApplicationException`, so general application handlers do not hide it. Carries the
/// general default message.
class CALVARON_API ImpossibleException : public Exception {
 public:
  ImpossibleException();
  ~ImpossibleException() override;
  ImpossibleException(const ImpossibleException&) = default;
  ImpossibleException& operator=(const ImpossibleException&) = default;
};

namespace ComponentModel {

/// Raised by client code to abandon an operation that the user cancelled (a dialog
/// closed with Cancel). Carries a fixed message.
class CALVARON_API UserCancelException : public ApplicationException {
 public:
  UserCancelException();
  ~UserCancelException() override;
  UserCancelException(const UserCancelException&) = default;
  UserCancelException& operator=(const UserCancelException&) = default;
};

}  // namespace ComponentModel

}  // namespace Calvaron::Framework
