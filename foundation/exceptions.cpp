/*
 * Defines how the contract exceptions and the user cancellation exception are built and destroyed.
 * A default constructor supplies a fixed text or leaves it to its base; the other form moves the
 * caller's message and inner exception up to the base unchanged. The four classes made by the
 * macro share one base, so a single handler for DesignByContractException catches them all.
 */
#include <calvaron/foundation/exceptions.h>

#include <utility>

namespace Calvaron::Framework {

DesignByContractException::DesignByContractException()
    : ApplicationException(u"A contract of the code was violated.") {}
DesignByContractException::DesignByContractException(std::u16string message,
                                                     std::exception_ptr inner)
    : ApplicationException(std::move(message), std::move(inner)) {}
DesignByContractException::~DesignByContractException() = default;

// The default messages are the families' default texts, so that Check::Require(false)
// and a plain PreconditionException() say the same.
#define CALVARON_DEFINE_CONTRACT_EXCEPTION(Name, DefaultText)                 \
  Name::Name() : DesignByContractException(std::u16string(DefaultText)) {}    \
  Name::Name(std::u16string message, std::exception_ptr inner)                \
      : DesignByContractException(std::move(message), std::move(inner)) {}    \
  Name::~Name() = default;

// Each use defines a default constructor, a constructor with message and inner exception, and a
// destructor, so the class must declare all three.
CALVARON_DEFINE_CONTRACT_EXCEPTION(PreconditionException, u"Precondition failed.")
CALVARON_DEFINE_CONTRACT_EXCEPTION(PostconditionException, u"Postcondition failed.")
CALVARON_DEFINE_CONTRACT_EXCEPTION(InvariantException, u"Invariant failed.")
CALVARON_DEFINE_CONTRACT_EXCEPTION(AssertionException, u"Assertion failed.")

#undef CALVARON_DEFINE_CONTRACT_EXCEPTION

ImpossibleException::ImpossibleException() = default;
ImpossibleException::~ImpossibleException() = default;

namespace ComponentModel {

// Builds on ApplicationException directly, so handlers for contract failures let a cancellation
// pass.
UserCancelException::UserCancelException()
    : ApplicationException(u"The operation was cancelled by the user.") {}
UserCancelException::~UserCancelException() = default;

}  // namespace ComponentModel

}  // namespace Calvaron::Framework
