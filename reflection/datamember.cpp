#include <calvaron/platform/threadpool.h>
#include <calvaron/reflection/datamember.h>

#include <memory>
#include <span>
#include <utility>

namespace Calvaron::Framework::Reflection {

MethodProxy::~MethodProxy() = default;
FieldProxy::~FieldProxy() = default;
PropertyProxy::~PropertyProxy() = default;

MethodDescriptor MethodProxy::GetMember(const Type& type, std::u16string_view name) const {
  for (const MethodDescriptor& method :
       type.GetMethods(name, BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static)) {
    if (Accepts(method)) return method;
  }
  return MethodDescriptor();
}

bool MethodProxy::Accepts(const MethodDescriptor&) const { return true; }

namespace {

// The object an item holds, when it is an instance of `type`; null otherwise.
Object* ObjectOf(const Value& item, const Type* type) {
  const auto* object = item.TryGet<std::shared_ptr<Object>>();
  if (object == nullptr || type == nullptr || !type->IsAssignableFrom((*object)->GetType())) {
    return nullptr;
  }
  return object->get();
}

bool IsInstance(const Value& item, const Type* type) {
  return type != nullptr && type->IsInstanceOfType(item);
}

}  // namespace

Value FieldProxy::GetValue(const Value& item) const {
  const FieldDescriptor field = Member();
  if (!field || !IsInstance(item, SearchedType())) return Value();
  return field.GetValue(item);
}

void FieldProxy::SetValue(const Value& item, const Value& value) const {
  const FieldDescriptor field = Member();
  if (!field) return;
  if (Object* object = ObjectOf(item, SearchedType())) field.SetValue(*object, value);
}

Value PropertyProxy::GetValue(const Value& item) const {
  const PropertyDescriptor property = Member();
  return property ? property.GetValue(item) : Value();
}

void PropertyProxy::SetValue(const Value& item, const Value& value) const {
  const PropertyDescriptor property = Member();
  if (!property) return;
  if (item.IsEmpty() && !property.IsStatic()) throw ArgumentNullException(u"item");
  if (property.IsStatic()) {
    property.SetValue(value);
    return;
  }
  const auto* object = item.TryGet<std::shared_ptr<Object>>();
  if (object == nullptr) {
    throw ArgumentException(u"Only the property of an object can be written.", u"item");
  }
  property.SetValue(**object, value);
}

}  // namespace Calvaron::Framework::Reflection

namespace Calvaron::Framework::Data {

IDataGetter::~IDataGetter() = default;
IDataSetter::~IDataSetter() = default;
IDataHolder::~IDataHolder() = default;

namespace {

// A method proxy that takes only methods of `count` parameters.
class CountedMethodProxy final : public Reflection::MethodProxy {
 public:
  CountedMethodProxy(const Type& type, std::u16string name, int count)
      : MethodProxy(type, std::move(name)), count_(count) {}

 protected:
  bool Accepts(const MethodDescriptor& method) const override {
    return method.ParameterCount() == count_;
  }

 private:
  int count_;
};

}  // namespace

class MethodDataGetter::Proxy {
 public:
  Proxy(const Type& type, std::u16string name) : method(type, std::move(name), 0) {}
  CountedMethodProxy method;
};

class MethodDataSetter::Proxy {
 public:
  Proxy(const Type& type, std::u16string name) : method(type, std::move(name), 1) {}
  CountedMethodProxy method;
};

MethodDataGetter::MethodDataGetter(const Type& type, std::u16string name)
    : proxy_(std::make_unique<Proxy>(type, std::move(name))) {}
MethodDataGetter::~MethodDataGetter() = default;

Value MethodDataGetter::GetData(const Value& item) const {
  const MethodDescriptor method = proxy_->method.Member();
  return method ? method.Invoke(item) : Value();
}

MethodDataSetter::MethodDataSetter(const Type& type, std::u16string name)
    : proxy_(std::make_unique<Proxy>(type, std::move(name))) {}
MethodDataSetter::~MethodDataSetter() = default;

void MethodDataSetter::SetData(const Value& item, const Value& value) const {
  const MethodDescriptor method = proxy_->method.Member();
  if (!method) return;
  const Value arguments[] = {value};
  if (const auto* object = item.TryGet<std::shared_ptr<Object>>()) {
    method.Invoke(**object, arguments);
  } else {
    method.Invoke(item, arguments);
  }
}

Value NamedFieldAccessor::GetData(const Value& item) const {
  if (item.IsEmpty()) return Value();
  return Reflection::FieldProxy(item.GetType(), Name).GetValue(item);
}

void NamedFieldAccessor::SetData(const Value& item, const Value& value) const {
  if (item.IsEmpty()) return;
  Reflection::FieldProxy(item.GetType(), Name).SetValue(item, value);
}

Value NamedPropertyAccessor::GetData(const Value& item) const {
  if (item.IsEmpty()) return Value();
  return Reflection::PropertyProxy(item.GetType(), Name).GetValue(item);
}

void NamedPropertyAccessor::SetData(const Value& item, const Value& value) const {
  if (item.IsEmpty()) return;
  Reflection::PropertyProxy(item.GetType(), Name).SetValue(item, value);
}

// ---- Provider accessors -----------------------------------------------------------

ProviderDataGetter::~ProviderDataGetter() = default;
ProviderDataSetter::~ProviderDataSetter() = default;

Value ProviderDataGetter::GetData(const Value& item) const {
  const std::shared_ptr<Object> provider = provider_.lock();
  if (!provider) return Value();
  std::call_once(created_, [&] { function_ = CreateFunction(provider); });
  return function_ ? function_(item) : Value();
}

void ProviderDataSetter::SetData(const Value& item, const Value& value) const {
  const std::shared_ptr<Object> provider = provider_.lock();
  if (!provider) return;
  std::call_once(created_, [&] { function_ = CreateFunction(provider); });
  if (function_) function_(item, value);
}

namespace {

constexpr BindingFlags PublicMembers =
    BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static;

// The provider's method of `name` taking `count` parameters, called on the provider,
// which the function holds weakly (see the file overview of datamember.h).
MethodDescriptor ProviderMethod(const Object& provider, std::u16string_view name, int count) {
  const MethodDescriptor method = provider.GetType().GetMember(name, PublicMembers).AsMethod();
  return method && method.ParameterCount() == count ? method : MethodDescriptor();
}

// The value of the provider's field or property `name` when it holds exactly the
// function shape `F`; an empty function otherwise.
template <class F>
F HeldFunction(const Value& held) {
  return held.IsEmpty() ? F() : held.template As<F>();
}
template <class F>
F FieldFunction(const Object& provider, std::u16string_view name) {
  const FieldDescriptor field = provider.GetType().GetMember(name, PublicMembers).AsField();
  if (!field || &field.FieldType() != &TypeOf<F>()) return F();
  return HeldFunction<F>(field.GetValue(provider));
}
template <class F>
F PropertyFunction(const Object& provider, std::u16string_view name) {
  const PropertyDescriptor property = provider.GetType().GetMember(name, PublicMembers).AsProperty();
  if (!property || &property.PropertyType() != &TypeOf<F>()) return F();
  return HeldFunction<F>(property.GetValue(provider));
}

}  // namespace

ObjectDataGetter ProviderMethodDataGetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  const MethodDescriptor method = ProviderMethod(*provider, MemberName(), 1);
  if (!method) return ObjectDataGetter();
  return [weak = std::weak_ptr<Object>(provider), method](const Value& item) {
    const auto held = weak.lock();
    if (!held) return Value();
    const Value arguments[] = {item};
    return method.Invoke(*held, arguments);
  };
}

ObjectDataGetter ProviderFieldDataGetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  return FieldFunction<ObjectDataGetter>(*provider, MemberName());
}

ObjectDataGetter ProviderPropertyDataGetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  return PropertyFunction<ObjectDataGetter>(*provider, MemberName());
}

ObjectDataSetter ProviderMethodDataSetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  const MethodDescriptor method = ProviderMethod(*provider, MemberName(), 2);
  if (!method) return ObjectDataSetter();
  return [weak = std::weak_ptr<Object>(provider), method](const Value& item, const Value& value) {
    const auto held = weak.lock();
    if (!held) return;
    const Value arguments[] = {item, value};
    method.Invoke(*held, arguments);
  };
}

ObjectDataSetter ProviderFieldDataSetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  return FieldFunction<ObjectDataSetter>(*provider, MemberName());
}

ObjectDataSetter ProviderPropertyDataSetter::CreateFunction(
    const std::shared_ptr<Object>& provider) const {
  return PropertyFunction<ObjectDataSetter>(*provider, MemberName());
}

// ---- Resolvers ----------------------------------------------------------------------

namespace {

// The accessor kinds a resolver picks from, in the order of the member kinds.
template <class Result, class ItemMethod, class ProviderField, class ProviderMethod,
          class ProviderProperty>
std::shared_ptr<Result> CreateAccessor(const std::shared_ptr<Object>& provider,
                                       const Type* itemType, std::u16string_view memberName) {
  if (memberName.empty()) return nullptr;
  const std::u16string name(memberName);
  if (itemType != nullptr) {
    const MemberDescriptor member = itemType->GetMember(name, PublicMembers);
    switch (member.Kind()) {
      case MemberKind::Field: return std::make_shared<FieldDataAccessor>(member.AsField());
      case MemberKind::Method: return std::make_shared<ItemMethod>(member.DeclaringType(), name);
      case MemberKind::Property: return std::make_shared<PropertyDataAccessor>(member.AsProperty());
      case MemberKind::Event:
      case MemberKind::None: break;
    }
  }
  if (provider) {
    switch (provider->GetType().GetMember(name, PublicMembers).Kind()) {
      case MemberKind::Field: return std::make_shared<ProviderField>(provider, name);
      case MemberKind::Method: return std::make_shared<ProviderMethod>(provider, name);
      case MemberKind::Property: return std::make_shared<ProviderProperty>(provider, name);
      case MemberKind::Event:
      case MemberKind::None: break;
    }
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<IDataGetter> DataMemberGetter::CreateGetter(const std::shared_ptr<Object>& provider,
                                                            const Type* itemType,
                                                            std::u16string_view memberName) {
  return CreateAccessor<IDataGetter, MethodDataGetter, ProviderFieldDataGetter,
                        ProviderMethodDataGetter, ProviderPropertyDataGetter>(provider, itemType,
                                                                              memberName);
}

bool DataMemberGetter::Resolve(const std::shared_ptr<Object>& provider, const Type* itemType) {
  getter_ = CreateGetter(provider, itemType, DataMember);
  return getter_ != nullptr;
}

Value DataMemberGetter::GetData(const Value& item) const {
  if (!getter_) return FallbackValue;
  Value value = getter_->GetData(item);
  if (value.IsEmpty()) return FallbackValue;
  return value;
}

std::shared_ptr<IDataSetter> DataMemberSetter::CreateSetter(const std::shared_ptr<Object>& provider,
                                                            const Type* itemType,
                                                            std::u16string_view memberName) {
  return CreateAccessor<IDataSetter, MethodDataSetter, ProviderFieldDataSetter,
                        ProviderMethodDataSetter, ProviderPropertyDataSetter>(provider, itemType,
                                                                              memberName);
}

bool DataMemberSetter::Resolve(const std::shared_ptr<Object>& provider, const Type* itemType) {
  setter_ = CreateSetter(provider, itemType, DataMember);
  return setter_ != nullptr;
}

void DataMemberSetter::SetData(const Value& item, const Value& value) const {
  if (setter_) setter_->SetData(item, value);
}

// ---- Function shapes ----------------------------------------------------------------

std::function<void(const Value&)> DelegateAdapters::Convert(std::function<void()> action) {
  if (!action) throw ArgumentNullException(u"actionDelegate");
  return [action = std::move(action)](const Value&) { action(); };
}

std::shared_future<void> DelegateAdapters::BeginInvoke(std::function<void()> action) {
  if (!action) throw ArgumentNullException(u"action");
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(action));
  std::shared_future<void> handle = task->get_future().share();
  SharedThreadPool::QueueUserWorkItem([task] { (*task)(); });
  return handle;
}

const std::function<void()>& DelegateAdapters::Nothing() {
  static const auto* const nothing = new std::function<void()>([] {});
  return *nothing;
}

}  // namespace Calvaron::Framework::Data
