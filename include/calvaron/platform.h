/// @file
/// The runtime layer on which every subsystem of the library stands.
///
/// - Text (`text.h`): UTF-16 `std::u16string`, UTF-8 conversion, ordinal helpers;
///   culture (`culture.h`): ICU-backed comparison, case mapping, number and date data;
///   composite and numeric formatting (`format.h`).
/// - Errors (`exceptions.h`): the library's exception hierarchy.
/// - Reference objects and values: `Object`, `Value`, the type catalogue with modules,
///   attributes and descriptors (`type.h`, `typeregistration.h`, `typedescriptor.h`),
///   selectors and caller names (`selector.h`).
/// - Events (`event.h`, `delegate.h`), disposable scopes (`disposable.h`) and the
///   untyped collection interfaces (`collection.h`).
/// - Value types: `TimeSpan`, `DateTime`, `Clock`, `Guid`, `Decimal`, `Color`.
/// - Streams and text I/O (namespace `Calvaron::Framework::IO`): `Stream`,
///   `MemoryStream`, `FileStream`, `GZipStream`, `Encoding`, text readers and writers,
///   and profile-string access to INI files (`PrivateProfile`).
/// - HTTP (`http.h`): requests and responses as streams over libcurl, shared cookie
///   stores, time-outs, TLS verification.
/// - Object serialisation: the binary object serializer (`binaryserializer.h`) and the
///   markers and errors that serialisers share (`serialization.h`); the XML reader and
///   writer (`xml.h`) and the XML object serializer (`xmlserializer.h`).
/// - Threads (`thread.h`): `Thread` with names, priorities and cooperative interruption,
///   `AutoResetEvent`/`ManualResetEvent`, `ConditionVariable`; the process-wide
///   `SharedThreadPool` (`threadpool.h`); the timer service (`timerservice.h`); named
///   system-wide mutexes and events (`namedsync.h`).
///
/// @code
/// #include <calvaron/platform.h>
/// using namespace Calvaron::Framework;
/// std::u16string line = Format(u"{0} owes {1:N2}", u"Ada", Decimal::Parse(u"12.5"));
/// @endcode
#pragma once

#include <calvaron/platform/attribute.h>
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/clock.h>
#include <calvaron/platform/collection.h>
#include <calvaron/platform/color.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/datetime.h>
#include <calvaron/platform/decimal.h>
#include <calvaron/platform/delegate.h>
#include <calvaron/platform/disposable.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/event.h>
#include <calvaron/platform/eventargs.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/format.h>
#include <calvaron/platform/guid.h>
#include <calvaron/platform/gzipstream.h>
#include <calvaron/platform/http.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/module.h>
#include <calvaron/platform/namedsync.h>
#include <calvaron/platform/numberformat.h>
#include <calvaron/platform/object.h>
#include <calvaron/platform/profile.h>
#include <calvaron/platform/selector.h>
#include <calvaron/platform/serialization.h>
#include <calvaron/platform/snapshot.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/textreader.h>
#include <calvaron/platform/textwriter.h>
#include <calvaron/platform/thread.h>
#include <calvaron/platform/threadpool.h>
#include <calvaron/platform/timerservice.h>
#include <calvaron/platform/timespan.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/typedescriptor.h>
#include <calvaron/platform/typeregistration.h>
#include <calvaron/platform/unicode.h>
#include <calvaron/platform/uri.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/xml.h>
#include <calvaron/platform/xmlserializer.h>
