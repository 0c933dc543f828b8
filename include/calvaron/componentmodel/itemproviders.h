/// @file
/// Small component-model types: text-labelled items (`ItemInfo<T>`, `ItemInfoList<T>`),
/// item providers, predicators, disposable data resources, `Pair`, `ItemAspect<T>` and
/// the `IHasDataViewProvider` and `IEnableable` contracts.
///
/// @code
/// auto choices = std::make_shared<ItemInfoList<int>>();
/// choices->Add(u"Small", 1);
/// choices->Add(u"Large", 3);
/// choices->ByItem(3)->Text;                        // u"Large"
///
/// ItemGetterProvider<int> current;
/// current.Getter = [&] { return selection; };      // read on every TypedItem()
///
/// TypePredicator notShapes(&TypeOf<Shape>(), /*include=*/false);
/// notShapes.Accept(Value(circle));                 // false
/// @endcode
///
/// The typed item provider is `ITypedItemProvider<T>` (`TypedItem()`); it is also the
/// untyped `IItemProvider` of listchanged.h (`Item()`). The untyped predicator is
/// `IPredicator<>` (over `Value`). None of these types takes locks.
#pragma once

#include <calvaron/collections/sequence.h>
#include <calvaron/componentmodel/bindinglist.h>
#include <calvaron/foundation/listchanged.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Calvaron::Framework::ComponentModel {

/// An item with a display text. Reference object: held as `std::shared_ptr`.
template <class T>
class ItemInfo : public Object {
 public:
  /// An entry without text and with the default item.
  ItemInfo() = default;
  /// An entry with `text` and `item`.
  ItemInfo(std::u16string text, T item) : Text(std::move(text)), Item(std::move(item)) {}

  const Type& GetType() const override { return TypeOf<ItemInfo>(); }

  /// The display text; when empty, the item's text stands in.
  std::u16string Text;
  /// The item.
  T Item{};

  /// `Text` when not empty, else the item's text (empty when there is no item).
  std::u16string ToString() const override {
    if (!Text.empty()) return Text;
    if (Detail::IsNullElement(Item)) return {};
    return Value(Item).ToString();
  }
  /// Equal to another `ItemInfo<T>` whose item equals this item; otherwise identity.
  bool Equals(const Object& other) const override {
    if (const auto* info = dynamic_cast<const ItemInfo*>(&other)) {
      return Detail::ItemsEqual(Item, info->Item);
    }
    return Object::Equals(other);
  }
  /// Whether the item equals `item`.
  bool Equals(const T& item) const { return Detail::ItemsEqual(Item, item); }
  /// The item.
  operator const T&() const noexcept { return Item; }  // NOLINT(google-explicit-constructor)
};

/// A binding list of `ItemInfo<T>` entries.
template <class T>
class ItemInfoList : public BindingList<std::shared_ptr<ItemInfo<T>>> {
  using Base = BindingList<std::shared_ptr<ItemInfo<T>>>;

 public:
  const Type& GetType() const override { return TypeOf<ItemInfoList>(); }

  using Base::Add;
  /// Appends a new entry (`ItemAdded`) and returns it.
  std::shared_ptr<ItemInfo<T>> Add(std::u16string text, T item) {
    auto entry = std::make_shared<ItemInfo<T>>(std::move(text), std::move(item));
    Base::Add(entry);
    return entry;
  }
  /// The first entry whose item equals `item`, or null.
  std::shared_ptr<ItemInfo<T>> ByItem(const T& item) const {
    for (const auto& entry : this->Items()) {
      if (entry != nullptr && entry->Equals(item)) return entry;
    }
    return nullptr;
  }
};

/// An object that provides an item of type T; also the untyped `IItemProvider`.
template <class T>
class ITypedItemProvider : public IItemProvider {
 public:
  /// The item.
  virtual T TypedItem() const = 0;
  /// The item, untyped.
  Framework::Value Item() const override { return Framework::Value(TypedItem()); }
};

/// Provides what a function returns.
template <class T>
class ItemGetterProvider : public ITypedItemProvider<T> {
 public:
  ItemGetterProvider() = default;
  /// A provider calling `getter`.
  explicit ItemGetterProvider(std::function<T()> getter) : Getter(std::move(getter)) {}
  /// Called by every `TypedItem()`; when empty the default value is provided.
  std::function<T()> Getter;
  T TypedItem() const override { return Getter ? Getter() : T{}; }
};

/// Provides a stored item.
template <class T>
class ItemStaticProvider : public ITypedItemProvider<T> {
 public:
  ItemStaticProvider() = default;
  /// A provider of `item`.
  explicit ItemStaticProvider(T item) : item_(std::move(item)) {}
  T TypedItem() const override { return item_; }
  /// Replaces the item.
  void SetItem(T item) { item_ = std::move(item); }

 private:
  T item_{};
};

/// A test on items; `IPredicator<>` is the untyped form over `Value`.
template <class T = Framework::Value>
class IPredicator {
 public:
  virtual ~IPredicator() = default;
  /// Whether `item` passes.
  virtual bool Accept(const T& item) const = 0;

 protected:
  IPredicator() = default;
  IPredicator(const IPredicator&) = default;
  IPredicator& operator=(const IPredicator&) = default;
};

/// A predicator calling a function; `DelegatePredicator<>` is the untyped form.
template <class T = Framework::Value>
class DelegatePredicator : public IPredicator<T> {
 public:
  DelegatePredicator() = default;
  /// A predicator calling `predicate`.
  explicit DelegatePredicator(std::function<bool(const T&)> predicate)
      : Predicate(std::move(predicate)) {}
  /// The test; when empty every item passes.
  std::function<bool(const T&)> Predicate;
  bool Accept(const T& item) const override { return !Predicate || Predicate(item); }
};

/// Accepts values by their type: with `Include` true the instances of `AcceptedType`
/// (and of types derived from it), with `Include` false everything else, the absent
/// value included.
class CALVARON_API TypePredicator : public IPredicator<> {
 public:
  TypePredicator() = default;
  /// A predicator for `acceptedType`.
  explicit TypePredicator(const Framework::Type* acceptedType, bool include = true)
      : AcceptedType(acceptedType), include_(include) {}
  /// The type tested; null matches no value.
  const Framework::Type* AcceptedType = nullptr;
  /// Whether instances of `AcceptedType` pass (true) or fail (false).
  bool Include() const noexcept { return include_; }
  void SetInclude(bool value) noexcept { include_ = value; }
  /// For an absent value `!Include()`; otherwise whether "is an `AcceptedType`" gives
  /// `Include()`.
  bool Accept(const Framework::Value& item) const override;

 private:
  bool include_ = true;
};

/// A disposable holder of data.
template <class T>
class IDataResource : public IDisposable {
 public:
  /// The data.
  virtual const T& Data() const = 0;
};

/// A data resource whose `Dispose()` calls `DoDispose()` only when `ShouldDispose`.
template <class T>
class DataResource : public IDataResource<T> {
 public:
  DataResource() = default;
  /// A resource holding `data`.
  explicit DataResource(T data, bool shouldDispose = true)
      : ShouldDispose(shouldDispose), data_(std::move(data)) {}
  ~DataResource() override = default;
  DataResource(const DataResource&) = delete;
  DataResource& operator=(const DataResource&) = delete;

  /// Whether `Dispose()` releases the data; true at start.
  bool ShouldDispose = true;

  const T& Data() const override { return data_; }
  /// Replaces the data (the old data is not disposed).
  void SetData(T data) { data_ = std::move(data); }
  /// `DoDispose()` when `ShouldDispose`.
  void Dispose() override {
    if (ShouldDispose) DoDispose();
  }
  /// `Dispose()`, then the data becomes the default value.
  void Clear() {
    Dispose();
    data_ = T{};
  }
  /// `DoDispose()` whatever `ShouldDispose` says, then the data becomes the default.
  void ForceClear() {
    DoDispose();
    data_ = T{};
  }

 protected:
  /// Releases the data; nothing here.
  virtual void DoDispose() {}
  T& MutableData() noexcept { return data_; }

 private:
  T data_{};
};

/// A data resource that disposes its data when the data is disposable (a pointer to an
/// `IDisposable`).
template <class T>
class StaticDataResource : public DataResource<T> {
 public:
  StaticDataResource() = default;
  explicit StaticDataResource(T data) : DataResource<T>(std::move(data)) {}
  StaticDataResource(T data, bool shouldDispose) : DataResource<T>(std::move(data), shouldDispose) {}

 protected:
  void DoDispose() override {
    if constexpr (Detail::IsSharedPtr<T>::value) {
      using E = typename T::element_type;
      if constexpr (std::is_polymorphic_v<E>) {
        if (auto* disposable = dynamic_cast<IDisposable*>(this->Data().get())) disposable->Dispose();
      }
    } else if constexpr (std::is_base_of_v<IDisposable, T>) {
      this->MutableData().Dispose();
    }
  }
};

/// A data resource that calls `DisposeAction` with its data when disposed.
template <class T>
class ActionDataResource : public DataResource<T> {
 public:
  ActionDataResource() = default;
  ActionDataResource(T data, std::function<void(const T&)> action)
      : DataResource<T>(std::move(data)), DisposeAction(std::move(action)) {}
  /// Called by `DoDispose` when set.
  std::function<void(const T&)> DisposeAction;

 protected:
  void DoDispose() override {
    if (DisposeAction) DisposeAction(this->Data());
  }
};

/// The body stream of an HTTP response as a data resource: disposing closes the stream
/// and then the response, and forgets both.
class CALVARON_API WebResponseResource : public DataResource<std::shared_ptr<IO::Stream>> {
 public:
  /// A resource over `response`'s body stream; a null response holds nothing.
  /// @throws the errors of `HttpResponse::GetResponseStream`.
  explicit WebResponseResource(std::shared_ptr<HttpResponse> response);
  ~WebResponseResource() override;

  /// The response; null once disposed.
  const std::shared_ptr<HttpResponse>& Response() const noexcept { return response_; }

 protected:
  void DoDispose() override;

 private:
  std::shared_ptr<HttpResponse> response_;
};

/// A key and a value, both writable.
template <class TKey, class TValue>
class Pair {
 public:
  Pair() = default;
  Pair(TKey key, TValue value) : key_(std::move(key)), value_(std::move(value)) {}
  const TKey& Key() const noexcept { return key_; }
  void SetKey(TKey key) { key_ = std::move(key); }
  const TValue& Value() const noexcept { return value_; }
  void SetValue(TValue value) { value_ = std::move(value); }
  friend bool operator==(const Pair&, const Pair&) = default;

 private:
  TKey key_{};
  TValue value_{};
};

/// A named text aspect of items.
template <class T>
class ItemAspect {
 public:
  ItemAspect() = default;
  ItemAspect(std::u16string name, std::function<std::u16string(const T&)> getter)
      : Name(std::move(name)), ValueGetter(std::move(getter)) {}
  /// The aspect's name.
  std::u16string Name;
  /// Gives the aspect's text for an item.
  std::function<std::u16string(const T&)> ValueGetter;
  /// The getter's text for `item`; the empty text without getter.
  std::u16string GetValue(const T& item) const { return ValueGetter ? ValueGetter(item) : u""; }
};

/// An object that offers a data view provider.
class CALVARON_API IHasDataViewProvider {
 public:
  virtual ~IHasDataViewProvider();
  /// The provider, untyped.
  virtual Framework::Value DataViewProvider() const = 0;

 protected:
  IHasDataViewProvider() = default;
  IHasDataViewProvider(const IHasDataViewProvider&) = default;
  IHasDataViewProvider& operator=(const IHasDataViewProvider&) = default;
};

/// An object that can be enabled and disabled.
class CALVARON_API IEnableable {
 public:
  virtual ~IEnableable();
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool value) = 0;

 protected:
  IEnableable() = default;
  IEnableable(const IEnableable&) = default;
  IEnableable& operator=(const IEnableable&) = default;
};

template <class T>
void CalvaronDescribeType(TypeBuilder<ItemInfo<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.ItemInfo")
      .template InModuleOf<Transactor>()
      .Field(u"Text", &ItemInfo<T>::Text)
      .Field(u"Item", &ItemInfo<T>::Item);
}

template <class T>
void CalvaronDescribeType(TypeBuilder<ItemInfoList<T>>& type) {
  type.template Generic<T>(u"Calvaron.Framework.ComponentModel.ItemInfoList")
      .template InModuleOf<Transactor>()
      .template Base<BindingList<std::shared_ptr<ItemInfo<T>>>>();
}

}  // namespace Calvaron::Framework::ComponentModel
