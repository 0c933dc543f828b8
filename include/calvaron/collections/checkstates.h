/// @file
/// `CheckState` and `CheckStates`: tri-state check values as tree and list check boxes
/// show them, combined over many items and stepped on a click.
///
/// A check state is `true` (checked), `false` (unchecked) or `std::nullopt`
/// (undetermined).
///
/// @code
/// // The state of a parent box from its children.
/// CheckState parent = CheckStates::CalculateCheckState<FileNode>(
///     children, [](const auto& node) { return node->IsChecked(); });
/// // The state after a click on a three-state box.
/// box.SetState(CheckStates::NextCheckState(box.State()));
/// @endcode
///
/// Combining states: the result is the first state while every further state is equal
/// to it; reading stops at the first state that differs, with the result undetermined.
/// An undetermined result becomes `false` when none of the states read (up to and
/// including the one that differs) is `true`, unless `keepUndetermined` is set, so
/// `false, undetermined, true` gives `false`. No states at all give `emptyValue`.
#pragma once

#include <calvaron/collections/sequence.h>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

namespace Calvaron::Framework::Collections {

/// A tri-state check value: `true`, `false` or `std::nullopt` (undetermined).
using CheckState = std::optional<bool>;

/// Combining and stepping check states (see the file overview).
class CheckStates final {
  // The type that a check-state function receives: the element, or the element as a T.
  template <class T, class S>
  using Filtered =
      std::conditional_t<std::same_as<T, void>, Detail::SourceElement<S>, ElementOf<T>>;

 public:
  CheckStates() = delete;

  /// The combined state of `checkStateFunc(element)` over the elements that are a `T`
  /// (every element when `T` is omitted). With a function giving `bool`, no elements
  /// give `false`; with one giving a `CheckState`, no elements give undetermined.
  /// Undetermined results without a `true` state become `false`.
  template <class T = void, Detail::SequenceSource S, class F>
  static CheckState CalculateCheckState(const S& items, F checkStateFunc) {
    using Result = std::remove_cvref_t<std::invoke_result_t<F&, const Filtered<T, S>&>>;
    constexpr bool twoState = std::same_as<Result, bool>;
    return CalculateCheckState<T>(items, checkStateFunc, false,
                                  twoState ? CheckState(false) : CheckState());
  }
  /// The combined state of `func(element)` (a `CheckState` or `bool`) over the elements
  /// that are a `T` (every element when `T` is omitted); see the file overview.
  template <class T = void, Detail::SequenceSource S, class F>
    requires std::convertible_to<std::invoke_result_t<F&, const Filtered<T, S>&>, CheckState>
  static CheckState CalculateCheckState(const S& items, F func, bool keepUndetermined,
                                        CheckState emptyValue = std::nullopt) {
    bool any = false;
    bool sawTrue = false;
    CheckState result;
    const auto* range = Detail::RangeOf(items);
    if (range != nullptr) {
      for (auto&& element : *range) {
        CheckState state;
        if constexpr (std::same_as<T, void>) {
          state = std::invoke(func, element);
        } else {
          auto cast = Detail::CastElement<ElementOf<T>>(element);
          if (!cast.has_value()) continue;
          state = std::invoke(func, *cast);
        }
        if (state == true) sawTrue = true;
        if (!any) {
          any = true;
          result = state;
        } else if (state != result) {
          result.reset();
          break;  // the states after this one are not read
        }
      }
    }
    if (!any) return emptyValue;
    if (!result.has_value() && !sawTrue && !keepUndetermined) return false;
    return result;
  }

  /// The state after `state` on a click: undetermined → false → true → undetermined
  /// (→ false when not `threeState`).
  static constexpr CheckState NextCheckState(CheckState state, bool threeState = true) noexcept {
    if (!state.has_value()) return false;
    if (!*state) return true;
    return threeState ? CheckState() : CheckState(false);
  }
  /// The state before `state`: undetermined → true → false → undetermined (→ true when
  /// not `threeState`).
  static constexpr CheckState PreviousCheckState(CheckState state, bool threeState = true) noexcept {
    if (!state.has_value()) return true;
    if (*state) return false;
    return threeState ? CheckState() : CheckState(true);
  }
};

}  // namespace Calvaron::Framework::Collections
