/// @file
/// `AttributeUtility` and `TypeUtility`: attribute and type queries over the catalogue.
///
/// @code
/// if (AttributeUtility::HasAttribute<TypeIdAttribute>(TypeOf<Circle>())) ...
/// for (const Type* t : TypeUtility::EnumerateTypeWithAttribute<PlugInAttribute>(types)) ...
/// TypeUtility::ImplementsInterface(TypeOf<Circle>(), TypeOf<Other::IShape>());  // by name
/// @endcode
#pragma once

#include <calvaron/platform/collection.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/module.h>
#include <calvaron/platform/type.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Calvaron::Framework::Reflection {

/// The first attribute of a kind on a type, member or module. Static only; thread-safe.
class AttributeUtility final {
 public:
  AttributeUtility() = delete;

  /// The first attribute of kind `A` (derived kinds included) of the type or, with
  /// `inherit`, of its bases (nearest first); null when none.
  template <class A>
  static const A* GetAttribute(const Type& element, bool inherit = true) {
    return element.GetAttribute<A>(inherit);
  }
  /// The first module-level attribute of kind `A`; null when none (modules have no
  /// bases, so `inherit` changes nothing).
  template <class A>
  static const A* GetAttribute(const Module& element, bool inherit = true) {
    (void)inherit;
    return element.GetAttribute<A>();
  }
  /// The first attribute of kind `A` of a member of any kind; null for none. Members
  /// of the catalogue do not override one another, so `inherit` changes nothing.
  template <class A>
  static const A* GetAttribute(const MemberDescriptor& element, bool inherit = true) {
    (void)inherit;
    switch (element.Kind()) {
      case MemberKind::Field: return element.AsField().GetAttribute<A>();
      case MemberKind::Method: return element.AsMethod().GetAttribute<A>();
      case MemberKind::Property: return element.AsProperty().GetAttribute<A>();
      case MemberKind::Event: return element.AsEvent().GetAttribute<A>();
      case MemberKind::None: break;
    }
    return nullptr;
  }
  /// Whether `GetAttribute<A>(element)` finds one.
  template <class A, class E>
  static bool HasAttribute(const E& element) {
    return GetAttribute<A>(element) != nullptr;
  }
};

/// The types of a sequence that carry an attribute of kind `A` (inherited ones
/// included), evaluated lazily while it is walked. It keeps its own copy of the input
/// list. Walk it with range-for (each walk starts over) or through `IEnumerable`, whose
/// enumerator yields `Value`s holding `const Type*` and raises `NotSupportedException`
/// on `Reset`.
template <class A>
class TypesWithAttribute final : public IEnumerable {
 public:
  explicit TypesWithAttribute(std::vector<const Type*> types) : types_(std::move(types)) {}

  class iterator {
   public:
    using value_type = const Type*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const std::vector<const Type*>* types, std::size_t at) : types_(types), at_(at) {
      Skip();
    }
    const Type* operator*() const { return (*types_)[at_]; }
    iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.at_ == b.at_; }

   private:
    void Skip() {
      while (at_ < types_->size() &&
             ((*types_)[at_] == nullptr || !(*types_)[at_]->template HasAttribute<A>(true))) {
        ++at_;
      }
    }
    const std::vector<const Type*>* types_ = nullptr;
    std::size_t at_ = 0;
  };

  iterator begin() const { return iterator(&types_, 0); }
  iterator end() const { return iterator(&types_, types_.size()); }

  std::unique_ptr<IEnumerator> GetEnumerator() const override {
    return std::make_unique<Enumerator>(*this);
  }

 private:
  class Enumerator final : public IEnumerator {
   public:
    explicit Enumerator(const TypesWithAttribute& owner)
        : next_(owner.begin()), end_(owner.end()) {}
    bool MoveNext() override {
      if (next_ == end_) {
        current_ = nullptr;
        return false;
      }
      current_ = *next_;
      ++next_;
      return true;
    }
    Value Current() const override {
      if (current_ == nullptr) {
        throw InvalidOperationException(u"The enumerator is not on an element.");
      }
      return Value(current_);
    }
    void Reset() override {
      throw NotSupportedException(u"This sequence cannot be reset; enumerate it again.");
    }

   private:
    iterator next_;
    iterator end_;
    const Type* current_ = nullptr;
  };

  std::vector<const Type*> types_;
};

/// Type queries. Static only; thread-safe.
class CALVARON_API TypeUtility final {
 public:
  TypeUtility() = delete;

  /// The types of `types`, in order, that carry an attribute of kind `A`, lazily (see
  /// `TypesWithAttribute`).
  template <class A>
  static TypesWithAttribute<A> EnumerateTypeWithAttribute(std::span<const Type* const> types) {
    return TypesWithAttribute<A>(std::vector<const Type*>(types.begin(), types.end()));
  }
  /// Whether a value of `type` can be used where `baseType` is expected.
  static bool IsAssignableTo(const Type& type, const Type& baseType);
  /// The one template argument of a generic type with exactly one; null otherwise.
  static const Type* GetSingleGenericArgument(const Type& type);
  /// Whether `type` implements an interface whose short name is `interfaceType`'s short
  /// name (only the names are compared, so an interface of another namespace counts).
  static bool ImplementsInterface(const Type& type, const Type& interfaceType);
  /// Whether `type` is generic and implements an interface of the same template as
  /// `interfaceType`: their generic definition names ("IList" for "IList<Shape>") are
  /// compared, so any instantiation of `interfaceType`'s template serves.
  static bool IsGenericOf(const Type& type, const Type& interfaceType);
  /// `GetSingleGenericArgument(type)` is `elementType` and `IsGenericOf(type,
  /// interfaceType)`.
  static bool IsGenericCollectionOf(const Type& type, const Type& interfaceType,
                                    const Type& elementType);
  /// A zero value of a value type (through its factory); the empty value otherwise.
  static Value GetDefaultValue(const Type& type);
  /// The default value of `T`.
  template <class T>
  static T GetDefault() {
    return T{};
  }
  /// Whether `type` or one of its base classes has the full name `fullName`; false for
  /// a null type.
  static bool IsOrDerivesFrom(const Type* type, std::u16string_view fullName);
  /// The qualified name: the full name, ", " and the module's name ("MyApp.Circle,
  /// MyApp"), as the XML list forms write it.
  static std::u16string GetQualifiedName(const Type& type);
};

}  // namespace Calvaron::Framework::Reflection
