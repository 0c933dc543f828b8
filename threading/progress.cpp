#include <calvaron/threading/progress.h>

#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/text.h>

#include <cmath>
#include <string>

namespace Calvaron::Framework::Threading {

bool Progress::NeverCancel(int /*percent*/) noexcept { return false; }

std::u16string Progress::ToPercentText(float fraction) {
  if (std::isnan(fraction)) throw ArgumentException(u"The fraction is not a number.", u"fraction");
  const float percent = std::floor(fraction * 100.0f);
  // The float nearest INT_MAX is 2^31, one past it, so the upper test is >=.
  if (!(percent >= -2147483648.0f) || percent >= 2147483648.0f) {
    throw OverflowException(u"The percentage does not fit an int.");
  }
  std::u16string text = FromUtf8(std::to_string(static_cast<int>(percent)));
  text += PercentSuffix;
  return text;
}

}  // namespace Calvaron::Framework::Threading
