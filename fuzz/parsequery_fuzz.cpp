// Query parsing of arbitrary text never fails, keeps its keys unique (ignoring case)
// and makes at most one pair per `&`-separated piece.
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/text.h>
#include <calvaron/web/httputility.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// Parses the same text once as UTF-8 and once as Latin-1, then checks that lookups by index and by
// key agree in each result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Calvaron::Framework;
  using Calvaron::Web::HttpUtility;
  const std::u16string query = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const IO::Encoding* encoding : {&IO::Encoding::Utf8(), &IO::Encoding::Latin1()}) {
    const auto result = HttpUtility::ParseQuery(query, *encoding);
    std::size_t values = 0;
    for (int i = 0; i < result.Count(); ++i) {
      const auto& key = result.GetKey(i);
      for (int j = i + 1; j < result.Count(); ++j) {
        const auto& other = result.GetKey(j);
        // Two absent keys also count as duplicates; the dereference is reached only when both keys
        // hold a value.
        if (key.has_value() == other.has_value() && (!key || EqualsIgnoreCase(*key, *other))) {
          std::abort();
        }
      }
      if (result.GetValues(i).empty()) std::abort();
      if (result.Get(key) != result.Get(i)) std::abort();
      values += result.GetValues(i).size();
    }
    // A query of n characters has at most n separators and so n + 1 pieces: "&&" allows 3 values.
    if (values > query.size() + 1) std::abort();
    (void)result.ToString();
  }
  return 0;
}
