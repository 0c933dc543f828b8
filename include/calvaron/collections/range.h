/// @file
/// `Range<T>`: an immutable interval between two comparable values, each end included
/// or excluded; `RangeIterator<T>`: the values reached from one end by repeatedly
/// applying a step function; `Ranges`: `To` and `StepCharacters`.
///
/// @code
/// for (int v : Ranges::To(1, 10).Step([](int v) { return v + 3; })) Use(v);  // 1 4 7 10
/// for (int v : Ranges::To(1, 10).Step([](int v) { return v - 3; })) Use(v);  // 10 7 4 1
/// Ranges::To(0.0, 1.0).ExcludeEnd().Contains(1.0);                            // false
/// for (char16_t c : Ranges::StepCharacters(Ranges::To(u'a', u'e'), 2)) ...   // a c e
/// @endcode
///
/// Enumeration yields values while they lie strictly before the far end; the far end is
/// yielded only when a step lands exactly on it and it is included. A step that does not
/// move strictly past the value before it (a step that stalls later on, or one that wraps
/// around at the limits of its type) ends the enumeration, so no enumeration is endless.
/// The step function is called lazily, once per value produced plus one.
///
/// Ranges are regular values; copies share the comparer. An iterator may be enumerated
/// any number of times, each pass starting afresh. Neither takes locks: share them
/// between threads only when the step function and the comparer allow it.
#pragma once

#include <calvaron/collections/comparer.h>
#include <calvaron/platform/exceptions.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace Calvaron::Framework::Collections {

template <class T>
class RangeIterator;

/// An interval between `Start()` and `End()` by a comparer (see the file overview).
template <class T>
class Range final {
 public:
  /// The comparer type of a range.
  using ComparerPointer = std::shared_ptr<const IComparer<T>>;

  /// From `start` to `end` by T's default ordering, both ends included.
  /// @throws ArgumentOutOfRangeException ("end") when `start` comes after `end`.
  Range(T start, T end) : Range(std::move(start), std::move(end), DefaultComparer<T>::Default()) {}
  /// From `start` to `end` by `comparer`, both ends included.
  /// @throws ArgumentNullException ("comparer") for a null comparer;
  /// ArgumentOutOfRangeException ("end") when `start` comes after `end`.
  Range(T start, T end, ComparerPointer comparer)
      : Range(std::move(start), std::move(end), std::move(comparer), true, true) {}
  /// From `start` to `end` by `comparer`, with the given end flags.
  /// @throws ArgumentNullException ("comparer") for a null comparer;
  /// ArgumentOutOfRangeException ("end") with the message "start must be lower than end
  /// according to comparer" when `comparer` orders `start` after `end`.
  Range(T start, T end, ComparerPointer comparer, bool includeStart, bool includeEnd)
      : start_(std::move(start)),
        end_(std::move(end)),
        comparer_(std::move(comparer)),
        includesStart_(includeStart),
        includesEnd_(includeEnd) {
    if (comparer_ == nullptr) throw ArgumentNullException(u"comparer");
    if (comparer_->Compare(start_, end_) > 0) {
      throw ArgumentOutOfRangeException(u"end",
                                        u"start must be lower than end according to comparer");
    }
  }

  /// The lower end by the comparer.
  const T& Start() const noexcept { return start_; }
  /// The upper end by the comparer.
  const T& End() const noexcept { return end_; }
  /// The ordering of every decision; never null.
  const ComparerPointer& Comparer() const noexcept { return comparer_; }
  /// Whether `Start()` belongs to the range.
  bool IncludesStart() const noexcept { return includesStart_; }
  /// Whether `End()` belongs to the range.
  bool IncludesEnd() const noexcept { return includesEnd_; }

  /// This range with `Start()` included (a copy of this range when it already is).
  Range IncludeStart() const { return WithFlags(true, includesEnd_); }
  /// This range with `Start()` excluded.
  Range ExcludeStart() const { return WithFlags(false, includesEnd_); }
  /// This range with `End()` included.
  Range IncludeEnd() const { return WithFlags(includesStart_, true); }
  /// This range with `End()` excluded.
  Range ExcludeEnd() const { return WithFlags(includesStart_, false); }

  /// Whether `value` lies inside the range, the end flags respected.
  bool Contains(const T& value) const {
    const int c = comparer_->Compare(value, start_);
    if (c < 0 || (c == 0 && !includesStart_)) return false;
    const int d = comparer_->Compare(value, end_);
    if (d < 0) return true;
    return d == 0 && includesEnd_;
  }

  /// An ascending iterator from `Start()`.
  /// @throws ArgumentNullException ("step"); ArgumentException when the step does not
  /// move `Start()` upwards.
  RangeIterator<T> FromStart(std::function<T(const T&)> step) const {
    return RangeIterator<T>(*this, std::move(step), true);
  }
  /// A descending iterator from `End()`.
  /// @throws ArgumentNullException ("step"); ArgumentException when the step does not
  /// move `End()` downwards.
  RangeIterator<T> FromEnd(std::function<T(const T&)> step) const {
    return RangeIterator<T>(*this, std::move(step), false);
  }
  /// `FromStart(step)` when the step moves `Start()` upwards, otherwise `FromEnd(step)`.
  /// Calls the step once to probe.
  /// @throws ArgumentNullException ("step"); ArgumentException "step does nothing, or
  /// progresses the wrong way" when it moves neither end inwards.
  RangeIterator<T> Step(std::function<T(const T&)> step) const {
    if (!step) throw ArgumentNullException(u"step");
    if (comparer_->Compare(start_, step(start_)) < 0) return FromStart(std::move(step));
    return FromEnd(std::move(step));
  }

  /// Equal ends and flags and the same comparer object.
  friend bool operator==(const Range& a, const Range& b)
    requires std::equality_comparable<T>
  {
    return a.comparer_ == b.comparer_ && a.includesStart_ == b.includesStart_ &&
           a.includesEnd_ == b.includesEnd_ && a.start_ == b.start_ && a.end_ == b.end_;
  }

 private:
  Range WithFlags(bool includeStart, bool includeEnd) const {
    if (includeStart == includesStart_ && includeEnd == includesEnd_) return *this;
    return Range(start_, end_, comparer_, includeStart, includeEnd);
  }

  T start_;
  T end_;
  ComparerPointer comparer_;
  bool includesStart_;
  bool includesEnd_;
};

/// The values of a range reached by a step function from one end (see the file
/// overview). Enumerate it with range-for; each `begin()` starts a new pass.
template <class T>
class RangeIterator final {
 public:
  /// The step function type.
  using StepFunction = std::function<T(const T&)>;

  /// An ascending iterator over `range`.
  /// @throws as the three-argument form.
  RangeIterator(Range<T> range, StepFunction step)
      : RangeIterator(std::move(range), std::move(step), true) {}
  /// An iterator over `range`, ascending from `Start()` or descending from `End()`.
  /// Calls `step` once to probe it.
  /// @throws ArgumentNullException ("step") for an empty step; ArgumentException "step
  /// does nothing, or progresses the wrong way" when the step does not move the first
  /// end in the direction asked.
  RangeIterator(Range<T> range, StepFunction step, bool ascending)
      : range_(std::move(range)),
        step_(std::move(step)),
        comparer_(range_.Comparer().get()),
        defaultOrder_(comparer_ == DefaultComparer<T>::Default().get()),
        ascending_(ascending) {
    if (!step_) throw ArgumentNullException(u"step");
    const T& first = ascending_ ? range_.Start() : range_.End();
    if (Order(first, step_(first)) >= 0) {
      throw ArgumentException(u"step does nothing, or progresses the wrong way");
    }
  }

  /// The range.
  const Range<T>& GetRange() const noexcept { return range_; }
  /// The step function.
  const StepFunction& Step() const noexcept { return step_; }
  /// Whether the values go upwards from `Start()`.
  bool Ascending() const noexcept { return ascending_; }

  /// One pass over the values. Holds a pointer to the iterator, which must outlive it.
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    iterator() = default;
    explicit iterator(const RangeIterator* owner) : owner_(owner) {
      const Range<T>& range = owner->range_;
      const bool up = owner->ascending_;
      includeLast_ = up ? range.IncludesEnd() : range.IncludesStart();
      value_.emplace(up ? range.Start() : range.End());
      const bool includeFirst = up ? range.IncludesStart() : range.IncludesEnd();
      if (!includeFirst || (!includeLast_ && !owner_->Before(*value_, Last()))) Advance();
    }

    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
      return !it.value_.has_value();
    }

   private:
    const T& Last() const {
      return owner_->ascending_ ? owner_->range_.End() : owner_->range_.Start();
    }
    void Advance() {
      if (!value_.has_value()) return;
      if (atLast_) {
        value_.reset();
        return;
      }
      T next = owner_->step_(*value_);
      // A step that fails to move strictly onwards (it stalls, or wraps at the limit of
      // its type) would repeat values for ever; the enumeration ends there.
      if (!owner_->Before(*value_, next)) {
        value_.reset();
        return;
      }
      if (owner_->Before(next, Last())) {
        value_ = std::move(next);
      } else if (includeLast_ && owner_->Order(next, Last()) == 0) {
        value_ = std::move(next);
        atLast_ = true;
      } else {
        value_.reset();
      }
    }

    const RangeIterator* owner_ = nullptr;
    std::optional<T> value_;
    bool includeLast_ = false;
    bool atLast_ = false;
  };

  /// Starts a pass.
  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  // The order of the direction: the range's comparer, reversed when descending.
  int Order(const T& a, const T& b) const {
    if (defaultOrder_) return ascending_ ? DefaultCompare(a, b) : DefaultCompare(b, a);
    return ascending_ ? comparer_->Compare(a, b) : comparer_->Compare(b, a);
  }
  bool Before(const T& a, const T& b) const { return Order(a, b) < 0; }

  Range<T> range_;
  StepFunction step_;
  const IComparer<T>* comparer_;  // held by `range_`
  bool defaultOrder_;             // the default ordering, compared inline
  bool ascending_;
};

/// Making and stepping ranges.
class Ranges final {
 public:
  Ranges() = delete;

  /// `Range<T>(start, end)`: the default ordering, both ends included.
  /// @throws ArgumentOutOfRangeException ("end") when `start` comes after `end`.
  template <class T>
  static Range<T> To(T start, T end) {
    return Range<T>(std::move(start), std::move(end));
  }

  /// `range.Step` with a function that adds `amount` to the character code, keeping the
  /// low 16 bits. A step that would carry past U+FFFF (or below U+0000) wraps and so ends
  /// the enumeration.
  /// @throws ArgumentException when `amount` is a multiple of 65536 (the step does
  /// nothing).
  static RangeIterator<char16_t> StepCharacters(const Range<char16_t>& range, int amount) {
    const auto delta = static_cast<std::uint32_t>(amount);  // modular, so no overflow
    return range.Step([delta](const char16_t& c) {
      return static_cast<char16_t>((static_cast<std::uint32_t>(c) + delta) & 0xFFFFu);
    });
  }
};

}  // namespace Calvaron::Framework::Collections

template <class T>
  requires requires(const T& value) { std::hash<T>{}(value); }
struct std::hash<Calvaron::Framework::Collections::Range<T>> {
  std::size_t operator()(const Calvaron::Framework::Collections::Range<T>& range) const {
    std::size_t h = std::hash<T>{}(range.Start());
    h = h * 31 + std::hash<T>{}(range.End());
    return h * 4 + (range.IncludesStart() ? 2u : 0u) + (range.IncludesEnd() ? 1u : 0u);
  }
};
