/// @file
/// `Progress`: the default progress callback of `ParallelLoop` and a percent formatter.
///
/// @code
/// ParallelLoop::ForEach(files, Convert, 4, Progress::NeverCancel);  // the default anyway
/// std::u16string text = Progress::ToPercentText(0.425f);           // u"42%"
/// @endcode
#pragma once

#include <calvaron/platform/export.h>

#include <functional>
#include <string>

namespace Calvaron::Framework::Threading {

/// A progress callback: receives a whole percentage (0 to 100) and returns true to
/// cancel the work that reports it.
using ProgressCallback = std::function<bool(int percent)>;

/// Progress helpers. Static only; safe from any thread.
class CALVARON_API Progress final {
 public:
  Progress() = delete;

  /// The suffix `ToPercentText` appends.
  static constexpr std::u16string_view PercentSuffix = u"%";

  /// A progress callback that never cancels: returns false for every percentage.
  static bool NeverCancel(int percent) noexcept;

  /// `fraction` times 100 in single precision, rounded down, followed by
  /// `PercentSuffix`: 0.425 gives "42%", 1.0 gives "100%".
  /// @throws ArgumentException ("fraction") for NaN.
  /// @throws OverflowException when the percentage does not fit an `int`.
  static std::u16string ToPercentText(float fraction);
};

}  // namespace Calvaron::Framework::Threading
