// The shortest use of the web subsystem: a query string built and parsed.
#include <calvaron/web.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  using Calvaron::Web::HttpUtility;
  const std::u16string query = u"q=" + HttpUtility::EncodeUrl(u"café au lait");
  std::cout << ToUtf8(query) << '\n';
  std::cout << ToUtf8(*HttpUtility::ParseQuery(query).Get(u"q")) << '\n';
}
