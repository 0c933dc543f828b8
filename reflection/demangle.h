// The readable C++ name of a type, for error messages about types that need not be in
// the type catalogue.
#pragma once

#include <calvaron/platform/text.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace Calvaron::Framework::Detail {

inline std::u16string ReadableTypeName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return FromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

}  // namespace Calvaron::Framework::Detail
