/// @file
/// `Arrays`: small operations on arrays (`std::vector`) and collections: content
/// equality, safe reads, truncation, appending and slices.
///
/// @code
/// std::vector<int> ids{1, 2, 3};
/// Arrays::ContentEquals(ids, std::vector<int>{1, 2, 3});   // true
/// int fourth = Arrays::TryGet(ids, 3, -1);                 // -1
/// auto firstTwo = Arrays::Truncate(ids, 2);                // 1 2
/// auto slice = Arrays::SubArray(ids, 1, 2);                // 2 3
/// @endcode
///
/// Reading operations take a sized range (a vector, an array, a span, a library list, an
/// untyped `ICollection`) or a pointer to one, where a null pointer is the null array of
/// length 0. Operations that make an array return a new `std::vector`. Positions and
/// lengths are `int`; invalid ones raise `ArgumentOutOfRangeException` before anything
/// is made.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/collections/sequence.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/value.h>

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Detail {

[[noreturn]] CALVARON_API void ThrowArrayRange(std::u16string_view name);
[[noreturn]] CALVARON_API void ThrowArrayTooLong();

/// The length of a source that knows it (a sized range or an `ICollection`).
template <class R>
int LengthOfRange(const R& range) {
  if constexpr (std::ranges::sized_range<const R>) {
    return CheckedCount(std::ranges::size(range));
  } else {
    static_assert(std::derived_from<R, ICollection>, "an array is a sized range or a collection");
    return static_cast<const ICollection&>(range).Count();
  }
}

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// Operations on arrays and collections (see the file overview).
class Arrays final {
 public:
  Arrays() = delete;

  /// Whether `a` and `b` have equal contents: true for the same object, false when just
  /// one of them is null, false for different lengths, otherwise whether the elements
  /// are pairwise equal (`DefaultEquals`). Two null arrays are equal.
  template <Detail::SequenceSource A, Detail::SequenceSource B>
    requires std::same_as<Detail::SourceElement<A>, Detail::SourceElement<B>>
  static bool ContentEquals(const A& a, const B& b) {
    using E = Detail::SourceElement<A>;
    const auto* left = Detail::RangeOf(a);
    const auto* right = Detail::RangeOf(b);
    if (static_cast<const void*>(left) == static_cast<const void*>(right)) return true;
    if (left == nullptr || right == nullptr) return false;
    if (Detail::LengthOfRange(*left) != Detail::LengthOfRange(*right)) return false;
    auto position = std::ranges::begin(*right);
    for (auto&& element : *left) {
      if (!DefaultEquals<E>(element, *position)) return false;
      ++position;
    }
    return true;
  }

  /// A new array of every element of `collection` as a `Value` (nulls included); empty
  /// for a null collection.
  template <Detail::SequenceSource S>
    requires std::constructible_from<Value, const Detail::SourceElement<S>&>
  static std::vector<Value> ToObjectArray(const S& collection) {
    std::vector<Value> result;
    if (const auto* range = Detail::RangeOf(collection)) {
      result.reserve(static_cast<std::size_t>(Detail::LengthOfRange(*range)));
      for (auto&& element : *range) result.emplace_back(element);
    }
    return result;
  }

  /// The length; 0 for a null array.
  /// @throws OverflowException beyond `INT_MAX`.
  template <Detail::SequenceSource S>
  static int LengthOf(const S& array) {
    const auto* range = Detail::RangeOf(array);
    return range == nullptr ? 0 : Detail::LengthOfRange(*range);
  }
  /// Whether the length is 1 (a null array has length 0).
  template <Detail::SequenceSource S>
  static bool IsSingle(const S& array) {
    return LengthOf(array) == 1;
  }
  /// The last element; the default value for an empty or null array.
  template <Detail::SequenceSource S>
    requires std::ranges::random_access_range<const Detail::SourceRange<S>>
  static Detail::SourceElement<S> LastOf(const S& array) {
    const auto* range = Detail::RangeOf(array);
    if (range == nullptr || std::ranges::empty(*range)) return Detail::SourceElement<S>{};
    return std::ranges::begin(*range)[std::ranges::distance(*range) - 1];
  }
  /// The element at `index`; `defaultValue` for a null array or an index outside it.
  template <Detail::SequenceSource S>
    requires std::ranges::random_access_range<const Detail::SourceRange<S>>
  static Detail::SourceElement<S> TryGet(
      const S& array, int index,
      const Detail::SourceElement<S>& defaultValue = Detail::SourceElement<S>{}) {
    const auto* range = Detail::RangeOf(array);
    if (range == nullptr || index < 0 || index >= Detail::LengthOfRange(*range)) return defaultValue;
    return std::ranges::begin(*range)[index];
  }

  /// `array` itself when it has at most `length` elements, otherwise its first `length`
  /// elements. Pass an rvalue to reuse the array's storage.
  /// @throws ArgumentOutOfRangeException when `length` is negative.
  template <class T>
  static std::vector<T> Truncate(std::vector<T> array, int length) {
    if (length < 0) Detail::ThrowArrayRange(u"length");
    if (array.size() > static_cast<std::size_t>(length)) {
      array.erase(array.begin() + length, array.end());
    }
    return array;
  }
  /// A new array one longer than `array`, with `item` last.
  /// @throws OverflowException when the result would be longer than `INT_MAX`.
  template <class T>
  static std::vector<T> Append(std::span<const T> array, T item) {
    if (array.size() >= 2147483647u) Detail::ThrowArrayTooLong();
    std::vector<T> result;
    result.reserve(array.size() + 1);
    result.assign(array.begin(), array.end());
    result.push_back(std::move(item));
    return result;
  }
  /// As above, for a vector.
  template <class T>
  static std::vector<T> Append(const std::vector<T>& array, T item) {
    return Append(std::span<const T>(array), std::move(item));
  }
  /// A new array of the `length` elements of `array` from `start`.
  /// @throws ArgumentOutOfRangeException when `start` or `length` is negative or the
  /// slice does not lie inside `array`.
  template <class T>
  static std::vector<T> SubArray(std::span<const T> array, int start, int length) {
    if (start < 0) Detail::ThrowArrayRange(u"start");
    if (length < 0 || static_cast<std::size_t>(start) > array.size() ||
        static_cast<std::size_t>(length) > array.size() - static_cast<std::size_t>(start)) {
      Detail::ThrowArrayRange(u"length");
    }
    const auto first = array.begin() + start;
    return std::vector<T>(first, first + length);
  }
  /// As above, for a vector.
  template <class T>
  static std::vector<T> SubArray(const std::vector<T>& array, int start, int length) {
    return SubArray(std::span<const T>(array), start, length);
  }
};

}  // namespace Calvaron::Framework::Collections
