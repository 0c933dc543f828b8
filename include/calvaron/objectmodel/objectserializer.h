/// @file
/// `ObjectSerializer`: whole objects to and from XML and binary files, streams and texts;
/// `ObjectUtility`: deep copies and a membership test.
///
/// The XML form is the XML object serializer's (xmlserializer.h): properties with
/// `XmlIgnoreAttribute`, such as `IsModified` of a domain item, are not written. The
/// binary form is the binary object serializer's (binaryserializer.h).
///
/// @code
/// ObjectSerializer::SaveXml(settings, u"/home/ada/.config/app/settings.xml");
/// std::shared_ptr<Settings> back =
///     ObjectSerializer::LoadXml<Settings>(u"/home/ada/.config/app/settings.xml");
/// std::u16string text = ObjectSerializer::ToXmlString(settings);
/// auto copy = ObjectUtility::DeepCopy<Settings>(settings);
/// @endcode
///
/// A type argument `T` that is a polymorphic class stands for `std::shared_ptr<T>` (null
/// is its absent value); any other `T` stands for itself (absent: `T{}`).
///
/// Files are replaced, never emptied first: the new form is written to a temporary file
/// in the same directory and renamed over the target, so a failure while writing leaves
/// the previous file as it was. Readers open files in open-existing mode and close them
/// on every path. Everything here is stateless and may be called from any thread for
/// objects that thread owns.
#pragma once

#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/export.h>
#include <calvaron/platform/stream.h>
#include <calvaron/platform/type.h>
#include <calvaron/platform/value.h>
#include <calvaron/platform/xmlserializer.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Calvaron::Framework {

namespace Detail {

/// What a type argument of the persistence operations stands for (see the file
/// overview).
template <class T>
struct PersistedType {
  static constexpr bool IsObject = std::is_class_v<T> && std::is_polymorphic_v<T>;
  using Result = std::conditional_t<IsObject, std::shared_ptr<T>, T>;

  /// The value as a `Result`, or the absent `Result` when it holds something else.
  static Result From(const Value& value) {
    if (value.IsEmpty()) return Result{};
    if constexpr (std::same_as<Result, Value>) {
      return value;
    } else {
      auto converted = value.TryAs<Result>();
      return converted.has_value() ? std::move(*converted) : Result{};
    }
  }
};

}  // namespace Detail

/// Whole-object persistence as XML and binary (see the file overview).
class CALVARON_API ObjectSerializer {
 public:
  ObjectSerializer() = delete;

  // ---- XML ---------------------------------------------------------------------------

  /// Writes the XML document of `object`, for its run-time type, onto `stream` (which
  /// stays open); line breaks in text content are written as character references, so
  /// they read back exactly.
  /// @throws ArgumentNullException for an empty value; the serializer's errors
  /// (NotSupportedException for a type without XML form, ArgumentException for
  /// characters XML cannot carry); errors of the stream.
  static void SerializeXml(const Value& object, IO::Stream& stream);
  /// Replaces the file at `path` with the XML document of `object`, creating the file's
  /// directory when it is missing. The document goes to a temporary file beside the
  /// target, which is renamed over it once complete: on any error the previous file is
  /// left as it was.
  /// @throws ArgumentException for an empty path; errors as `SerializeXml`; IOException
  /// (and its kinds) for file-system failures.
  static void SaveXml(const Value& object, std::u16string_view path);
  /// The XML document of `object` as text. Errors as `SerializeXml`.
  static std::u16string ToXmlString(const Value& object);

  /// Reads an object of `type` (or of a type derived from it) from `stream`. Any error is
  /// handed to `ErrorReport` and the result is the empty value.
  static Value DeserializeXml(IO::Stream& stream, const Type& type) noexcept;
  /// As above with a given serializer.
  static Value DeserializeXml(IO::Stream& stream, const XmlSerializer& serializer) noexcept;
  /// As above for the type `T`; the absent `T` on any error.
  template <class T>
  static typename Detail::PersistedType<T>::Result DeserializeXml(IO::Stream& stream) noexcept {
    return Detail::PersistedType<T>::From(DeserializeXml(stream, TypeOf<T>()));
  }

  /// The object read from the XML file at `path`; the empty value when the file does not
  /// exist. Errors of the content go to `ErrorReport` (empty result).
  /// @throws the errors of opening an existing file (IOException and its kinds).
  static Value LoadXml(std::u16string_view path, const XmlSerializer& serializer);
  /// As above for the type `T`.
  template <class T>
  static typename Detail::PersistedType<T>::Result LoadXml(std::u16string_view path) {
    return Detail::PersistedType<T>::From(LoadXml(path, XmlSerializer(TypeOf<T>())));
  }

  /// The object read from an XML document held as text (errors as `DeserializeXml`).
  static Value FromXmlString(std::u16string_view text, const Type& type) noexcept;
  /// As above for the type `T`.
  template <class T>
  static typename Detail::PersistedType<T>::Result FromXmlString(
      std::u16string_view text) noexcept {
    return Detail::PersistedType<T>::From(FromXmlString(text, TypeOf<T>()));
  }

  // ---- binary ------------------------------------------------------------------------

  /// Writes the binary form of `object` onto `stream` (which stays open).
  /// @throws SerializationException for a graph the form cannot hold; errors of the
  /// stream.
  static void SerializeBinary(const Value& object, IO::Stream& stream);
  /// Replaces the file at `path` with the binary form of `object` (through a temporary
  /// file, as `SaveXml`). The directory must exist.
  /// @throws DirectoryNotFoundException when it does not; otherwise as `SerializeBinary`
  /// and for file-system failures.
  static void SaveBinary(const Value& object, std::u16string_view path);
  /// Reads a graph whose root must be assignable to `type`: only catalogue types that
  /// fit are created, within the serializer's limits. Any error gives the empty value;
  /// nothing is reported.
  static Value DeserializeBinary(IO::Stream& stream, const Type& type) noexcept;
  /// As above for the type `T`; the absent `T` on any error or for a root of another
  /// type.
  template <class T>
  static typename Detail::PersistedType<T>::Result DeserializeBinary(IO::Stream& stream) noexcept {
    return Detail::PersistedType<T>::From(DeserializeBinary(stream, TypeOf<T>()));
  }
  /// The object read from the binary file at `path`; the empty value when the file does
  /// not exist. @throws the errors of opening an existing file.
  static Value LoadBinary(std::u16string_view path, const Type& type);
  /// As above for the type `T`.
  template <class T>
  static typename Detail::PersistedType<T>::Result LoadBinary(std::u16string_view path) {
    return Detail::PersistedType<T>::From(LoadBinary(path, TypeOf<T>()));
  }
};

/// Object helpers.
class CALVARON_API ObjectUtility {
 public:
  ObjectUtility() = delete;

  /// A copy of `object`'s whole graph, made through its binary form.
  /// @throws SerializationException for a graph the form cannot hold or a copy that is
  /// not a `T`.
  template <class T>
  static typename Detail::PersistedType<T>::Result DeepCopy(const Value& object) {
    return Detail::PersistedType<T>::From(DeepCopyValue(object, TypeOf<T>()));
  }
  /// The untyped deep copy, checked against `type`. Errors as `DeepCopy`.
  static Value DeepCopyValue(const Value& object, const Type& type);

  /// Whether `value` equals one of `values` by the general equality (two absent values
  /// are equal; `int` 1 and `long` 1 are not).
  static bool IsOneOf(const Value& value, std::initializer_list<Value> values);
  /// As above for separate arguments.
  template <class V, class... Vs>
  static bool IsOneOf(const V& value, const Vs&... values) {
    const Value first(value);
    return (Value::Equals(first, Value(values)) || ...);
  }
};

}  // namespace Calvaron::Framework
