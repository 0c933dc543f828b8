// Reads arbitrary bytes as an XML document node by node, with document type declarations
// refused and ignored, under the library's default limits. Any XmlException is a correct
// answer; crashes, leaks, undefined behaviour and messages on standard error are not.
// Whatever reads completely with the declaration refused is written back with the
// writer and must read again.
#include <calvaron/platform/xml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using namespace Calvaron::Framework;

// Visits every node and attribute; copies elements, attributes and texts to `copy`.
void Walk(XmlReader& reader, XmlWriter* copy) {
  while (reader.Read()) {
    (void)reader.Name();
    (void)reader.Value();
    (void)reader.Depth();
    switch (reader.NodeType()) {
      case XmlNodeType::Element: {
        const bool empty = reader.IsEmptyElement();
        if (copy != nullptr) copy->WriteStartElement(reader.LocalName(), reader.NamespaceURI());
        for (bool more = reader.MoveToFirstAttribute(); more; more = reader.MoveToNextAttribute()) {
          // A malformed name (an undeclared prefix) is reported only at the end of the
          // document, so the lookup by name may miss here.
          const std::u16string name = reader.Name();
          (void)reader.GetAttribute(name);
          (void)reader.GetAttribute(reader.LocalName(), reader.NamespaceURI());
          if (copy != nullptr && reader.Prefix() != u"xmlns" && name != u"xmlns") {
            copy->WriteAttributeString(reader.LocalName(), reader.NamespaceURI(), reader.Value());
          }
        }
        reader.MoveToElement();
        if (copy != nullptr && empty) copy->WriteEndElement();
        break;
      }
      case XmlNodeType::EndElement:
        if (copy != nullptr) copy->WriteEndElement();
        break;
      case XmlNodeType::Text:
      case XmlNodeType::CDATA:
      case XmlNodeType::SignificantWhitespace:
        if (copy != nullptr) copy->WriteString(reader.Value());
        break;
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  XmlReaderSettings ignore;
  ignore.DtdProcessing = DtdProcessing::Ignore;
  try {
    auto reader = XmlReader::FromBytes(bytes, ignore);
    Walk(*reader, nullptr);
  } catch (const XmlException&) {
  }
  std::u16string written;
  try {
    auto reader = XmlReader::FromBytes(bytes);
    auto writer = XmlWriter::ToMemory();
    try {
      Walk(*reader, writer.get());
    } catch (const ArgumentException&) {
      return 0;  // a name or namespace the writer does not take back (a reserved prefix)
    } catch (const InvalidOperationException&) {
      return 0;  // several document elements
    }
    writer->Close();
    written = writer->ToText();
  } catch (const XmlException&) {
    return 0;
  }
  if (written.empty()) return 0;
  try {
    auto again = XmlReader::FromText(written);
    Walk(*again, nullptr);
  } catch (const XmlException&) {
    std::abort();  // the writer wrote what the reader refuses
  }
  return 0;
}
