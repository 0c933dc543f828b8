// Small helpers shared by the text utilities. Private to text/.
#pragma once

#include <string>
#include <string_view>

namespace Calvaron::Text::Detail {

// Every occurrence of `part` (ordinal, left to right, non-overlapping) replaced by
// `replacement`; `part` must not be empty.
inline std::u16string ReplaceOrdinal(std::u16string_view text, std::u16string_view part,
                                     std::u16string_view replacement) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  for (std::size_t at = text.find(part); at != std::u16string_view::npos;
       at = text.find(part, begin)) {
    out.append(text.substr(begin, at - begin));
    out.append(replacement);
    begin = at + part.size();
  }
  out.append(text.substr(begin));
  return out;
}

}  // namespace Calvaron::Text::Detail
