/// @file
/// Data providers and the data portal: `IDataProvider`, `IFileDataProvider`,
/// `NullDataProvider`, `BinaryDataProvider<T>`, `XmlDataProvider<T>`, the process-wide
/// `DataPortal`, and the base classes `PersistentDataObject<T>` and
/// `DefaultDataPortalObject<T>` built on it.
///
/// A provider loads and saves one kind of object in one storage. The portal picks the
/// provider registered for the object's exact type (or the default provider, which
/// loads nothing and saves nothing at start):
///
/// @code
/// auto provider = std::make_shared<XmlDataProvider<Settings>>();
/// provider->SetFilePath(u"/home/ada/.config/app/settings.xml");
/// DataPortal::SetProvider(TypeOf<Settings>(), provider);
///
/// std::shared_ptr<Settings> settings = DataPortal::Load<Settings>();   // never null here
/// settings->SetTheme(u"dark");
/// DataPortal::Save(settings);
/// @endcode
///
/// The portal's registry and default provider are guarded by a small lock, so they may
/// be read and changed from any thread; providers are called outside that lock and are
/// themselves used by one thread at a time.
#pragma once

#include <calvaron/objectmodel/objectserializer.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Calvaron::DataModel {

/// Loads and saves objects in a storage. The storage info is a value whose meaning
/// belongs to the provider (the file providers take a text as the file path).
class CALVARON_API IDataProvider {
 public:
  virtual ~IDataProvider();
  /// The object stored under `storageInfo`, or the empty value.
  virtual Framework::Value LoadObject(const Framework::Value& storageInfo) = 0;
  /// Stores `data` under `storageInfo`.
  virtual void SaveObject(const Framework::Value& data, const Framework::Value& storageInfo) = 0;

 protected:
  IDataProvider() = default;
  IDataProvider(const IDataProvider&) = default;
  IDataProvider& operator=(const IDataProvider&) = default;
};

/// A provider that stores in a file.
class CALVARON_API IFileDataProvider {
 public:
  virtual ~IFileDataProvider();
  /// The file used when the storage info is not a text; empty at start.
  virtual const std::u16string& FilePath() const = 0;
  /// Sets the file used when the storage info is not a text.
  virtual void SetFilePath(std::u16string value) = 0;

 protected:
  IFileDataProvider() = default;
  IFileDataProvider(const IFileDataProvider&) = default;
  IFileDataProvider& operator=(const IFileDataProvider&) = default;
};

/// The provider that has nothing: `LoadObject` gives the empty value, `SaveObject` does
/// nothing.
class CALVARON_API NullDataProvider : public Framework::Object, public IDataProvider {
 public:
  NullDataProvider() = default;
  ~NullDataProvider() override;
  Framework::Value LoadObject(const Framework::Value& storageInfo) override;
  void SaveObject(const Framework::Value& data, const Framework::Value& storageInfo) override;
};

namespace Detail {

/// Shared part of the file providers: the path choice and the "never absent" rule.
class CALVARON_API FileDataProviderBase : public Framework::Object,
                                          public IDataProvider,
                                          public IFileDataProvider {
 public:
  ~FileDataProviderBase() override;
  const std::u16string& FilePath() const override { return filePath_; }
  void SetFilePath(std::u16string value) override { filePath_ = std::move(value); }

 protected:
  FileDataProviderBase() = default;
  /// `storageInfo` when it holds a text, otherwise `FilePath()`.
  /// @throws ArgumentException when that is empty (no file to use).
  std::u16string PathFor(const Framework::Value& storageInfo) const;

 private:
  std::u16string filePath_;
};

/// The value a file provider returns when nothing could be loaded: `T{}` for value
/// types, a new `T` from its parameterless constructor otherwise.
template <class T>
Framework::Value FreshObject() {
  if constexpr (Framework::Detail::PersistedType<T>::IsObject) {
    static_assert(std::is_default_constructible_v<T>,
                  "a file provider makes a new T when nothing can be loaded");
    return Framework::Value(std::make_shared<T>());
  } else {
    return Framework::Value(T{});
  }
}

}  // namespace Detail

/// Stores objects of type `T` in binary files (`ObjectSerializer::SaveBinary`).
/// Loading creates only catalogue types assignable to `T`; a missing or unreadable file
/// gives a new `T` (or `T{}`), so loading never gives the empty value.
template <class T>
class BinaryDataProvider : public Detail::FileDataProviderBase {
 public:
  BinaryDataProvider() = default;
  ~BinaryDataProvider() override = default;

  /// The object in the file named by `storageInfo` (a text) or `FilePath()`.
  /// @throws ArgumentException when there is no path; errors of opening an existing
  /// file.
  Framework::Value LoadObject(const Framework::Value& storageInfo) override {
    auto loaded =
        Framework::ObjectSerializer::LoadBinary(PathFor(storageInfo), Framework::TypeOf<T>());
    if (loaded.IsEmpty()) return Detail::FreshObject<T>();
    return loaded;
  }
  /// Replaces the file with the binary form of `data` (the directory must exist).
  void SaveObject(const Framework::Value& data, const Framework::Value& storageInfo) override {
    Framework::ObjectSerializer::SaveBinary(data, PathFor(storageInfo));
  }
};

/// Stores objects of type `T` in XML files (`ObjectSerializer::SaveXml`). A missing or
/// unreadable file gives a new `T` (or `T{}`; unreadable content is reported to
/// `ErrorReport`).
template <class T>
class XmlDataProvider : public Detail::FileDataProviderBase {
 public:
  XmlDataProvider() = default;
  ~XmlDataProvider() override = default;

  /// The object in the file named by `storageInfo` (a text) or `FilePath()`.
  /// @throws ArgumentException when there is no path; errors of opening an existing
  /// file.
  Framework::Value LoadObject(const Framework::Value& storageInfo) override {
    const Framework::XmlSerializer serializer(Framework::TypeOf<T>());
    auto loaded = Framework::ObjectSerializer::LoadXml(PathFor(storageInfo), serializer);
    if (loaded.IsEmpty()) return Detail::FreshObject<T>();
    return loaded;
  }
  /// Replaces the file with the XML form of `data`, creating its directory.
  void SaveObject(const Framework::Value& data, const Framework::Value& storageInfo) override {
    Framework::ObjectSerializer::SaveXml(data, PathFor(storageInfo));
  }
};

/// The process-wide registry of providers by type (see the file overview). Every member
/// is safe from any thread.
class CALVARON_API DataPortal {
 public:
  DataPortal() = delete;

  /// A copy of the registry: the provider registered for each type.
  static std::unordered_map<const Framework::Type*, std::shared_ptr<IDataProvider>> Providers();
  /// Registers `provider` for objects of exactly `type` (null removes the entry).
  static void SetProvider(const Framework::Type& type, std::shared_ptr<IDataProvider> provider);
  /// Removes the entry of `type`; nothing when there is none.
  static void RemoveProvider(const Framework::Type& type);
  /// The provider for types without an entry; a `NullDataProvider` at start.
  static std::shared_ptr<IDataProvider> DefaultProvider();
  /// Replaces the default provider (null: none, so that unregistered types raise).
  static void SetDefaultProvider(std::shared_ptr<IDataProvider> provider);

  /// The provider registered for exactly `type`, else the default provider (null when
  /// that was set to null). `storageInfo` is not consulted.
  static std::shared_ptr<IDataProvider> GetProvider(const Framework::Type& type,
                                                    const Framework::Value& storageInfo = {});

  /// The object of type `type` under `storageInfo`: the provider's `LoadObject`, or the
  /// empty value when that is not of `type`.
  /// @throws Exception (without message) when there is no provider; errors of the
  /// provider.
  static Framework::Value Load(const Framework::Type& type, const Framework::Value& storageInfo);
  /// As above for the type `T`; the absent `T` when the result is not one.
  template <class T>
  static typename Framework::Detail::PersistedType<T>::Result Load(
      const Framework::Value& storageInfo = {}) {
    return Framework::Detail::PersistedType<T>::From(Load(Framework::TypeOf<T>(), storageInfo));
  }
  /// Stores `object` through the provider of its run-time type.
  /// @throws ArgumentNullException for the empty value; Exception (without message) when
  /// there is no provider; errors of the provider.
  static void Save(const Framework::Value& object, const Framework::Value& storageInfo = {});
};

/// Base of objects that save themselves through the portal (CRTP:
/// `class Document : public PersistentDataObject<Document>`). `TBase` lets the object
/// derive from another library class, such as a domain item.
template <class T, class TBase = Framework::Object>
class PersistentDataObject : public TBase {
 public:
  ~PersistentDataObject() override = default;

  /// `DataPortal::Save(this object, storageInfo)`. The object must be owned by a
  /// `std::shared_ptr`. Errors as `DataPortal::Save`.
  void Save(const Framework::Value& storageInfo) {
    DataPortal::Save(Framework::Value(this->shared_from_this()), storageInfo);
  }
  /// `DataPortal::Load<T>(storageInfo)`.
  static std::shared_ptr<T> Load(const Framework::Value& storageInfo = {}) {
    return DataPortal::Load<T>(storageInfo);
  }

 protected:
  PersistentDataObject() = default;
};

/// Base of objects with one lazily loaded, process-wide default instance (CRTP:
/// `class Settings : public DefaultDataPortalObject<Settings>`).
template <class T, class TBase = Framework::Object>
class DefaultDataPortalObject : public TBase {
 public:
  ~DefaultDataPortalObject() override = default;

  /// The default instance: the first read marks the instance as loaded and stores
  /// `Load()`; every read returns what was stored (also null, when that load gave
  /// nothing or raised: it is not tried again). Safe from any thread; a read made by
  /// the load itself gives null.
  static std::shared_ptr<T> Default() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.loaded) {
      state.loaded = true;
      state.defaultObject = Load();
    }
    return state.defaultObject;
  }
  /// `DataPortal::Load<T>()` with absent storage info; on a result, calls its `Init()`
  /// and then its `RegisterSaveOnExit()`. Errors as `DataPortal::Load`.
  static std::shared_ptr<T> Load() {
    std::shared_ptr<T> result = DataPortal::Load<T>();
    if (auto* object = static_cast<DefaultDataPortalObject*>(result.get())) {
      object->Init();
      object->RegisterSaveOnExit();
    }
    return result;
  }

  /// `DataPortal::Save(this object)` with absent storage info. Errors as
  /// `DataPortal::Save`.
  virtual void Save() { DataPortal::Save(Framework::Value(this->shared_from_this())); }
  /// Calls `Save()`, for connecting to an application's exit event (nothing in the
  /// library connects it).
  void Application_ApplicationExit(Framework::Object* sender, Framework::EventArgs& e) {
    static_cast<void>(sender);
    static_cast<void>(e);
    Save();
  }

 protected:
  DefaultDataPortalObject() = default;
  /// Called on a freshly loaded instance. Empty.
  virtual void Init() {}
  /// Called after `Init()`. Has no effect: nothing saves the default instance
  /// automatically when the application ends.
  void RegisterSaveOnExit() {}

 private:
  struct DefaultState {
    std::recursive_mutex mutex;
    bool loaded = false;
    std::shared_ptr<T> defaultObject;
  };
  static DefaultState& State() {
    static DefaultState state;
    return state;
  }
};

}  // namespace Calvaron::DataModel
