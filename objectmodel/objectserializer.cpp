#include <calvaron/objectmodel/objectserializer.h>

#include <calvaron/foundation/errorreport.h>
#include <calvaron/platform/encoding.h>
#include <calvaron/platform/exceptions.h>
#include <calvaron/platform/filestream.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>
#include <calvaron/platform/xml.h>

#include <filesystem>
#include <system_error>

namespace Calvaron::Framework {

namespace {

void CheckPath(std::u16string_view path) {
  if (path.empty()) throw ArgumentException(u"The path is empty.", u"path");
}

void CheckObject(const Value& object) {
  if (object.IsEmpty()) throw ArgumentNullException(u"object");
}

// The directory part of `path`, as the file system sees it.
std::filesystem::path DirectoryOf(std::u16string_view path) {
  return std::filesystem::path(ToUtf8(path)).parent_path();
}

void EnsureDirectory(std::u16string_view path) {
  const auto directory = DirectoryOf(path);
  if (directory.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return;
  // Creates missing parents too, and clears `error` on success, so whatever the check above left
  // in it cannot raise a false failure.
  std::filesystem::create_directories(directory, error);
  if (error) {
    throw IOException(u"Cannot create the directory " + FromUtf8(directory.string()) + u": " +
                      FromUtf8(error.message()));
  }
}

// Runs an XML read, handing any error it raises to `ErrorReport`: such reads give the
// empty value instead of raising.
template <class Read>
Value ReadReportingErrors(Read&& read) noexcept {
  try {
    return read();
  } catch (...) {
    ErrorReport::Report(std::current_exception());
    return Value();
  }
}

}  // namespace

// ---- XML -----------------------------------------------------------------------------

void ObjectSerializer::SerializeXml(const Value& object, IO::Stream& stream) {
  CheckObject(object);
  const XmlSerializer serializer(object.GetType());
  XmlWriterSettings settings;
  settings.NewLineHandling = NewLineHandling::Entitize;
  settings.Indent = true;  // files people may read; white space between elements only
  auto writer = XmlWriter::Create(stream, settings);
  writer->WriteStartDocument();
  serializer.Serialize(*writer, object);
  writer->WriteEndDocument();
  writer->Close();  // the stream is borrowed and stays open
}

void ObjectSerializer::SaveXml(const Value& object, std::u16string_view path) {
  // Checked here as well as in SerializeXml, so that an empty object fails before a directory is
  // made or a write begins.
  CheckObject(object);
  CheckPath(path);
  EnsureDirectory(path);
  IO::File::WriteAtomically(path, [&object](IO::Stream& stream) { SerializeXml(object, stream); });
}

std::u16string ObjectSerializer::ToXmlString(const Value& object) {
  IO::MemoryStream buffer;
  SerializeXml(object, buffer);
  const auto bytes = buffer.GetBuffer();
  int preamble = 0;
  // A byte order mark selects the decoder and is then skipped, so the three bytes of a UTF-8 mark
  // do not become a stray first character.
  const IO::Encoding* encoding = IO::Encoding::DetectByteOrderMark(bytes, preamble);
  if (encoding == nullptr) encoding = &IO::Encoding::Utf8();
  return encoding->GetString(bytes.subspan(static_cast<std::size_t>(preamble)));
}

Value ObjectSerializer::DeserializeXml(IO::Stream& stream, const Type& type) noexcept {
  return ReadReportingErrors([&] {
    const XmlSerializer serializer(type);
    return serializer.Deserialize(stream);
  });
}

Value ObjectSerializer::DeserializeXml(IO::Stream& stream,
                                       const XmlSerializer& serializer) noexcept {
  return ReadReportingErrors([&] { return serializer.Deserialize(stream); });
}

Value ObjectSerializer::LoadXml(std::u16string_view path, const XmlSerializer& serializer) {
  CheckPath(path);
  if (!IO::File::Exists(path)) return Value();
  // Opening lies outside the reporting read: a file that cannot be opened raises here, while bad
  // content is reported and gives the empty Value.
  IO::FileStream file(path, IO::FileMode::Open, IO::FileAccess::Read);
  return DeserializeXml(file, serializer);  // the stream closes with `file` on every path
}

Value ObjectSerializer::FromXmlString(std::u16string_view text, const Type& type) noexcept {
  // The inner call reports its own failures and never throws, so this guard catches only a failed
  // conversion or allocation, and no error is reported twice.
  return ReadReportingErrors([&] {
    IO::MemoryStream buffer(IO::Encoding::Utf8().GetBytes(text));
    return DeserializeXml(buffer, type);
  });
}

// ---- binary --------------------------------------------------------------------------

void ObjectSerializer::SerializeBinary(const Value& object, IO::Stream& stream) {
  // An empty object is accepted, unlike in SerializeXml, and takes 10 bytes: six fixed header
  // bytes, the length 3 in one byte, two zero table counts and the null tag.
  const BinaryObjectSerializer serializer;
  serializer.Serialize(stream, object);
}

void ObjectSerializer::SaveBinary(const Value& object, std::u16string_view path) {
  CheckPath(path);
  // Laid out in memory first: a graph that cannot be written fails before the file
  // system is touched.
  const BinaryObjectSerializer serializer;
  const std::vector<std::uint8_t> bytes = serializer.ToBytes(object);
  IO::File::WriteAllBytes(path, bytes);
}

Value ObjectSerializer::DeserializeBinary(IO::Stream& stream, const Type& type) noexcept {
  try {
    const BinaryObjectSerializer serializer;
    return serializer.Deserialize(stream, type);
  } catch (...) {
    return Value();  // unreadable binary content is not reported, by contract
  }
}

Value ObjectSerializer::LoadBinary(std::u16string_view path, const Type& type) {
  CheckPath(path);
  if (!IO::File::Exists(path)) return Value();
  IO::FileStream file(path, IO::FileMode::Open, IO::FileAccess::Read);
  return DeserializeBinary(file, type);
}

// ---- ObjectUtility -------------------------------------------------------------------

Value ObjectUtility::DeepCopyValue(const Value& object, const Type& type) {
  // Going through bytes keeps shared references and cycles intact within the copy. Members that
  // are read-only or marked NonSerialized are left out of the member tables, so they are not
  // carried over. Unlike in DeserializeBinary, failures reach the caller.
  const BinaryObjectSerializer serializer;
  return serializer.FromBytes(serializer.ToBytes(object), type);
}

bool ObjectUtility::IsOneOf(const Value& value, std::initializer_list<Value> values) {
  for (const Value& candidate : values) {
    if (Value::Equals(value, candidate)) return true;
  }
  return false;
}

}  // namespace Calvaron::Framework
