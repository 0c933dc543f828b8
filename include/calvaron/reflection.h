/// @file
/// Reflection, services and shared instances.
///
/// What this header gives so far:
/// - `Services::IocService` (iocservice.h): the process-wide service locator. Register an
///   implementation type or a creation function per service type; `Get<T>()` makes a new
///   service object, `GetInstance<T>()` the shared one. Without a registration a concrete
///   class is made through the type catalogue and an interface gives `nullptr`.
/// - `DefaultObject<T>` and `Singleton<T>` (defaultobject.h, singleton.h): one
///   process-wide instance per type, made on first use, thread-safe, shared by the
///   program and its plug-ins, never destroyed.
/// - `SimpleLazy<T>` (simplelazy.h): a value whose load is started at most once.
/// - `TypeKeyedBag` (typekeyedbag.h): at most one value per C++ type.
/// - `InstanceCache` (instancecache.h): one catalogue-made instance per type, shareable
///   between threads; `InstanceCache::Default()` is the process-wide one.
/// - `DictionaryExtensions` (dictionaryextensions.h): get-or-create and get-or-add on maps.
/// - Plug-ins (typeloader.h, assemblyattributeprocessor.h): `TypeIdAttribute`,
///   `ExportTypeAttribute`, `TypeAttribute`, `TypeCategoryAttribute`; `TypeLoader`
///   resolves a type from an identifier and a module name (loading the module by name
///   from the plug-in directories) and creates instances; `TypeReference` stores such a
///   pair; `AssemblyAttributeProcessor<T>` reports the module attributes of kind `T` of
///   every module loaded now or later.
/// - `AttributeUtility`, `TypeUtility` (typeutility.h): attribute and type queries.
/// - `ModulePreparer` (modulepreparer.h): a low-priority warm-up of loaded modules.
/// - Data member accessors (datamember.h, namespaces `Data` and `Reflection`): `DataMemberGetter`, `DataMemberSetter`, the
///   accessors and proxies they rest on, and `ValueDelegate<T>`.
///
/// @code
/// using namespace Calvaron::Framework;
/// Services::IocService::Register<IImageService, PngImageService>();
/// auto images = Services::IocService::GetInstance<IImageService>();   // made once
/// auto& registry = ShapeRegistry::Default();   // class ShapeRegistry : ..., DefaultObject<ShapeRegistry>
/// @endcode
#pragma once

#include <calvaron/platform.h>
#include <calvaron/reflection/defaultobject.h>
#include <calvaron/reflection/dictionaryextensions.h>
#include <calvaron/reflection/instancecache.h>
#include <calvaron/reflection/iocservice.h>
#include <calvaron/reflection/simplelazy.h>
#include <calvaron/reflection/singleton.h>
#include <calvaron/reflection/typekeyedbag.h>
#include <calvaron/reflection/assemblyattributeprocessor.h>
#include <calvaron/reflection/datamember.h>
#include <calvaron/reflection/modulepreparer.h>
#include <calvaron/reflection/typeloader.h>
#include <calvaron/reflection/typeutility.h>
