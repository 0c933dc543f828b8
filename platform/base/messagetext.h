// Helpers for the texts of error messages, shared by the runtime layer's sources.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Calvaron::Framework::Detail {

// The offending text in quotes for a message, shortened so that a huge input cannot blow
// up the message.
inline std::u16string QuoteForMessage(std::u16string_view text) {
  constexpr std::size_t limit = 64;
  std::u16string quoted = u"\"";
  quoted.append(text.substr(0, limit));
  if (text.size() > limit) quoted.append(u"...");
  quoted.push_back(u'"');
  return quoted;
}

}  // namespace Calvaron::Framework::Detail
