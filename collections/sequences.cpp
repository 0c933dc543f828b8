// The errors of the sequence operations, kept out of line so the templates stay small.
#include <calvaron/collections/sequence.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Calvaron::Framework::Detail {

void ThrowCountOverflow() {
  throw OverflowException(u"The sequence has more than 2147483647 elements.");
}

void ThrowElementCast(const std::type_info& target) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(target.name(), nullptr, nullptr, &status), std::free);
  const std::string name = status == 0 && demangled != nullptr ? demangled.get() : target.name();
  throw InvalidCastException(u"An element of the sequence is not of the requested type " +
                             FromUtf8(name) + u".");
}

}  // namespace Calvaron::Framework::Detail
