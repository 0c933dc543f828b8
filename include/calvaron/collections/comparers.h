/// @file
/// Composable comparers: by projection, reversed, chained, from a comparison function,
/// by converted values, by wrap-around integer difference and by type hierarchy.
///
/// Every comparer here implements `IComparer<T>` (or `IEqualityComparer<T>`) and is
/// made with `std::make_shared` or one of the factories (`Comparers`,
/// `ProjectionComparers`, `ProjectionEqualityComparers`, `ConvertComparers`). They are
/// immutable after construction, and so safe to share between threads, except the
/// converting comparers, whose `Converter` and `Comparer` are public writable fields.
///
/// @code
/// auto byAge = ProjectionComparer<std::shared_ptr<Person>>::Create(
///     [](const std::shared_ptr<Person>& p) { return p->Age(); });
/// auto order = Comparers::ThenBy(Comparers::Reverse(byAge),
///     [](const std::shared_ptr<Person>& p) { return p->Name(); });
/// std::sort(people.begin(), people.end(),
///           [&](const auto& a, const auto& b) { return order->Compare(a, b) < 0; });
/// @endcode
///
/// Null arguments: a comparer taking objects (a `std::shared_ptr`, `std::optional` or
/// `Value` source type) orders an absent value before every other, as the default
/// ordering does.
#pragma once

#include <calvaron/collections/argumentchecks.h>
#include <calvaron/collections/comparer.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework::Detail {
[[noreturn]] CALVARON_API void ThrowConverterNotSet();
}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// Orders values by a key taken from each (`projection`), compared by `comparer` (the
/// default ordering of `TKey` when none is given). Absent sources come first.
///
/// `ProjectionComparer<TSource>` (one type argument) is the holder of `Create`, which
/// deduces the key type from the projection.
template <class TSource, class TKey = void>
class ProjectionComparer final : public IComparer<TSource> {
 public:
  using Projection = std::function<TKey(const TSource&)>;

  /// @throws ArgumentNullException ("projection") for an empty projection. A null
  /// `comparer` means the default ordering of `TKey`.
  explicit ProjectionComparer(Projection projection,
                              std::shared_ptr<const IComparer<TKey>> comparer = nullptr)
      : projection_(std::move(projection)),
        comparer_(comparer != nullptr ? std::move(comparer) : DefaultComparer<TKey>::Default()) {
    ArgumentChecks::ThrowIfNull(projection_, u"projection");
  }

  /// Both absent: 0; only `x` absent: -1; only `y` absent: 1; otherwise the comparer's
  /// result on the two keys. Errors of the projection or comparer propagate.
  int Compare(const TSource& x, const TSource& y) const override {
    if constexpr (Detail::IsNullableValue<TSource>) {
      const bool xNull = Detail::IsNullValue(x);
      const bool yNull = Detail::IsNullValue(y);
      if (xNull || yNull) return xNull == yNull ? 0 : (xNull ? -1 : 1);
    }
    return comparer_->Compare(projection_(x), projection_(y));
  }

 private:
  Projection projection_;
  std::shared_ptr<const IComparer<TKey>> comparer_;
};

/// The holder of `Create` for projection comparers over `TSource`.
template <class TSource>
class ProjectionComparer<TSource, void> final {
 public:
  ProjectionComparer() = delete;

  /// A `ProjectionComparer` with the default ordering of the projection's result type.
  /// @throws ArgumentNullException ("projection") for an empty projection.
  template <class F>
  static auto Create(F projection) {
    using Key = std::remove_cvref_t<std::invoke_result_t<F&, const TSource&>>;
    return std::make_shared<ProjectionComparer<TSource, Key>>(
        typename ProjectionComparer<TSource, Key>::Projection(std::move(projection)));
  }
};

/// Factories of projection comparers.
class ProjectionComparers final {
 public:
  ProjectionComparers() = delete;

  /// `ProjectionComparer<TSource>::Create(projection)`.
  template <class TSource, class F>
  static auto Create(F projection) {
    return ProjectionComparer<TSource>::Create(std::move(projection));
  }
  /// The same, with `TSource` taken from the type of `ignored`, which is not used.
  template <class TSource, class F>
  static auto Create(const TSource& ignored, F projection) {
    static_cast<void>(ignored);
    return ProjectionComparer<TSource>::Create(std::move(projection));
  }
};

/// Equality of values by a key taken from each, compared by `comparer` (the default
/// equality of `TKey` when none is given). `ProjectionEqualityComparer<TSource>` is the
/// holder of `Create`.
template <class TSource, class TKey = void>
class ProjectionEqualityComparer final : public IEqualityComparer<TSource> {
 public:
  using Projection = std::function<TKey(const TSource&)>;

  /// @throws ArgumentNullException ("projection") for an empty projection. A null
  /// `comparer` means the default equality of `TKey`.
  explicit ProjectionEqualityComparer(
      Projection projection, std::shared_ptr<const IEqualityComparer<TKey>> comparer = nullptr)
      : projection_(std::move(projection)),
        comparer_(comparer != nullptr ? std::move(comparer)
                                      : DefaultEqualityComparer<TKey>::Default()) {
    ArgumentChecks::ThrowIfNull(projection_, u"projection");
  }

  /// Both absent: true; one absent: false; otherwise the comparer's equality of the keys.
  bool Equals(const TSource& x, const TSource& y) const override {
    if constexpr (Detail::IsNullableValue<TSource>) {
      const bool xNull = Detail::IsNullValue(x);
      const bool yNull = Detail::IsNullValue(y);
      if (xNull || yNull) return xNull == yNull;
    }
    return comparer_->Equals(projection_(x), projection_(y));
  }
  /// The comparer's hash of the key.
  /// @throws ArgumentNullException ("obj") for an absent `obj`.
  std::size_t GetHashCode(const TSource& obj) const override {
    if constexpr (Detail::IsNullableValue<TSource>) {
      if (Detail::IsNullValue(obj)) Detail::ThrowArgumentNull(u"obj");
    }
    return comparer_->GetHashCode(projection_(obj));
  }

 private:
  Projection projection_;
  std::shared_ptr<const IEqualityComparer<TKey>> comparer_;
};

/// The holder of `Create` for projection equality comparers over `TSource`.
template <class TSource>
class ProjectionEqualityComparer<TSource, void> final {
 public:
  ProjectionEqualityComparer() = delete;

  /// A `ProjectionEqualityComparer` with the default equality of the key type.
  /// @throws ArgumentNullException ("projection") for an empty projection.
  template <class F>
  static auto Create(F projection) {
    using Key = std::remove_cvref_t<std::invoke_result_t<F&, const TSource&>>;
    return std::make_shared<ProjectionEqualityComparer<TSource, Key>>(
        typename ProjectionEqualityComparer<TSource, Key>::Projection(std::move(projection)));
  }
};

/// Factories of projection equality comparers.
class ProjectionEqualityComparers final {
 public:
  ProjectionEqualityComparers() = delete;

  /// `ProjectionEqualityComparer<TSource>::Create(projection)`.
  template <class TSource, class F>
  static auto Create(F projection) {
    return ProjectionEqualityComparer<TSource>::Create(std::move(projection));
  }
  /// The same, with `TSource` taken from the type of `ignored`, which is not used.
  template <class TSource, class F>
  static auto Create(const TSource& ignored, F projection) {
    static_cast<void>(ignored);
    return ProjectionEqualityComparer<TSource>::Create(std::move(projection));
  }
};

/// The reverse of another comparer: `Compare(x, y)` is the original's `Compare(y, x)`.
template <class T>
class ReverseComparer final : public IComparer<T> {
 public:
  /// @throws ArgumentNullException ("original") for a null comparer.
  explicit ReverseComparer(std::shared_ptr<const IComparer<T>> original)
      : original_(std::move(original)) {
    ArgumentChecks::ThrowIfNull(original_, u"original");
  }

  int Compare(const T& x, const T& y) const override { return original_->Compare(y, x); }
  /// The wrapped comparer.
  const std::shared_ptr<const IComparer<T>>& OriginalComparer() const noexcept {
    return original_;
  }

 private:
  std::shared_ptr<const IComparer<T>> original_;
};


}  // namespace Calvaron::Framework::Collections

namespace Calvaron::Framework::Detail {

/// The primary comparer's result, or the secondary's where the primary finds a tie.
template <class T>
class LinkedComparer final : public Collections::IComparer<T> {
 public:
  LinkedComparer(std::shared_ptr<const Collections::IComparer<T>> primary,
                 std::shared_ptr<const Collections::IComparer<T>> secondary)
      : primary_(std::move(primary)), secondary_(std::move(secondary)) {
    Collections::ArgumentChecks::ThrowIfNull(primary_, u"primary");
    Collections::ArgumentChecks::ThrowIfNull(secondary_, u"secondary");
  }

  int Compare(const T& x, const T& y) const override {
    const int result = primary_->Compare(x, y);
    return result != 0 ? result : secondary_->Compare(x, y);
  }

 private:
  std::shared_ptr<const Collections::IComparer<T>> primary_;
  std::shared_ptr<const Collections::IComparer<T>> secondary_;
};

}  // namespace Calvaron::Framework::Detail

namespace Calvaron::Framework::Collections {

/// A comparer that calls a comparison function.
template <class T>
class ComparisonComparer final : public IComparer<T> {
 public:
  /// @throws ArgumentNullException ("comparison") for an empty function.
  explicit ComparisonComparer(Comparison<T> comparison) : comparison_(std::move(comparison)) {
    ArgumentChecks::ThrowIfNull(comparison_, u"comparison");
  }

  int Compare(const T& x, const T& y) const override { return comparison_(x, y); }

  /// A comparison function that calls `comparer` (and keeps it alive).
  /// @throws ArgumentNullException ("comparer") for a null comparer.
  static Comparison<T> CreateComparison(std::shared_ptr<const IComparer<T>> comparer) {
    ArgumentChecks::ThrowIfNull(comparer, u"comparer");
    return [comparer = std::move(comparer)](const T& x, const T& y) {
      return comparer->Compare(x, y);
    };
  }

 private:
  Comparison<T> comparison_;
};

/// Compares values by converting both with `Converter` and comparing the results with
/// `Comparer` (the default ordering of `TResult` while it is null).
/// `ConvertComparer<T>` converts to `Value` and compares with an untyped comparer.
///
/// The two fields are public and writable; do not change them while another thread
/// compares.
template <class T, class TResult = Value>
class ConvertComparer : public IComparer<T> {
 public:
  /// The conversion applied to both values.
  std::function<TResult(const T&)> Converter;
  /// The comparer of converted values; null means the default ordering of `TResult`.
  std::shared_ptr<const IComparer<TResult>> Comparer;

  ConvertComparer() = default;
  ConvertComparer(std::function<TResult(const T&)> converter,
                  std::shared_ptr<const IComparer<TResult>> comparer)
      : Converter(std::move(converter)), Comparer(std::move(comparer)) {}

  /// `Comparer(Converter(x), Converter(y))`.
  /// @throws NullReferenceException while `Converter` is not set.
  int Compare(const T& x, const T& y) const override {
    if (!Converter) Detail::ThrowConverterNotSet();
    const TResult cx = Converter(x);
    const TResult cy = Converter(y);
    return Comparer != nullptr ? Comparer->Compare(cx, cy) : DefaultCompare(cx, cy);
  }
};

/// An untyped comparer that converts any value to `TResult` and compares the results.
template <class TResult>
class CommonConvertComparer final : public ConvertComparer<Value, TResult> {
 public:
  using ConvertComparer<Value, TResult>::ConvertComparer;
};

/// Orders 32-bit integers by their difference in wrap-around arithmetic, so that the
/// sign comes out reversed when the difference overflows (`Compare(INT_MIN, 1)` is
/// `INT_MAX`). Kept for code that depends on those results; it is not a valid ordering
/// of values more than `INT_MAX` apart.
class CALVARON_API Int32Comparer final : public IComparer<int> {
 public:
  int Compare(const int& x, const int& y) const override { return Difference(x, y); }
  /// `x - y` modulo 2^32, as a signed number (no signed overflow takes place).
  static constexpr int Difference(int x, int y) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(y));
  }
};

/// Culture-independent, case-sensitive ordering of texts by UTF-16 code units.
class CALVARON_API OrdinalTextComparer final : public IComparer<std::u16string> {
 public:
  /// The shared instance, made on first use (thread-safe).
  static const std::shared_ptr<const OrdinalTextComparer>& Default();
  int Compare(const std::u16string& x, const std::u16string& y) const override {
    return CompareOrdinal(x, y);
  }
};

/// Orders values by the inheritance of their run-time types: a derived type sorts
/// before its bases; equal and unrelated types compare equal. Empty values come first.
/// This is not a valid total ordering when unrelated types are mixed: sort such values
/// with an algorithm that tolerates that (the library's sorts do).
class CALVARON_API TypeHierarchyComparer final : public IComparer<Value> {
 public:
  /// The process-wide instance, made on first use (thread-safe).
  static const std::shared_ptr<const TypeHierarchyComparer>& Default();
  /// 0 for equal types; 1 when `x`'s type is a base of `y`'s; -1 when `y`'s is a base of
  /// `x`'s; 0 for unrelated types.
  int Compare(const Value& x, const Value& y) const override;
};

/// Factories that reverse and chain comparers.
class Comparers final {
 public:
  Comparers() = delete;

  /// The reverse of `comparer`: the original itself when `comparer` is a
  /// `ReverseComparer`, otherwise a new `ReverseComparer` around it.
  /// @throws ArgumentNullException ("original") for a null comparer.
  template <class C>
  static std::shared_ptr<const IComparer<typename C::value_type>> Reverse(
      const std::shared_ptr<C>& comparer) {
    using T = typename C::value_type;
    std::shared_ptr<const IComparer<T>> original = comparer;
    if (const auto* reverse = dynamic_cast<const ReverseComparer<T>*>(original.get())) {
      return reverse->OriginalComparer();
    }
    return std::make_shared<ReverseComparer<T>>(std::move(original));
  }

  /// Orders by `first`, and where it finds a tie by `second`.
  /// @throws ArgumentNullException ("primary" or "secondary") for a null comparer.
  template <class C1, class C2>
    requires std::same_as<typename C1::value_type, typename C2::value_type>
  static std::shared_ptr<const IComparer<typename C1::value_type>> ThenBy(
      const std::shared_ptr<C1>& first, const std::shared_ptr<C2>& second) {
    using T = typename C1::value_type;
    return std::make_shared<Detail::LinkedComparer<T>>(first, second);
  }

  /// Orders by `first`, and where it finds a tie by the default ordering of
  /// `projection`'s result.
  template <class C, class F>
    requires std::invocable<F&, const typename C::value_type&>
  static std::shared_ptr<const IComparer<typename C::value_type>> ThenBy(
      const std::shared_ptr<C>& first, F projection) {
    using T = typename C::value_type;
    return std::make_shared<Detail::LinkedComparer<T>>(
        first, ProjectionComparer<T>::Create(std::move(projection)));
  }
};

/// Factories of converting comparers.
class CALVARON_API ConvertComparers final {
 public:
  ConvertComparers() = delete;

  /// The one `Int32Comparer`, made on first use (thread-safe).
  static const std::shared_ptr<const Int32Comparer>& DefaultInt32Comparer();

  /// Compares values by the text `converter` gives, ordinally (culture-independent,
  /// case-sensitive). With `T` = `Value` the result is a `CommonConvertComparer`.
  template <class T, class F>
  static std::shared_ptr<ConvertComparer<T, std::u16string>> ByText(F converter) {
    std::function<std::u16string(const T&)> convert(std::move(converter));
    if constexpr (std::same_as<T, Value>) {
      return std::make_shared<CommonConvertComparer<std::u16string>>(
          std::move(convert), OrdinalTextComparer::Default());
    } else {
      return std::make_shared<ConvertComparer<T, std::u16string>>(
          std::move(convert), OrdinalTextComparer::Default());
    }
  }

  /// Compares values by the 32-bit integer `converter` gives, with
  /// `DefaultInt32Comparer()` (wrap-around difference).
  template <class T, class F>
  static std::shared_ptr<ConvertComparer<T, int>> ByInt32(F converter) {
    return std::make_shared<ConvertComparer<T, int>>(
        std::function<int(const T&)>(std::move(converter)), DefaultInt32Comparer());
  }
};

}  // namespace Calvaron::Framework::Collections
