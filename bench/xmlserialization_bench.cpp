// XML forms of lists: a SerializableList of 100,000 small objects written and read back,
// against hand-written libxml2 code (text writer and pull reader) that produces and reads
// the same document.
#include <calvaron/platform/text.h>
#include <calvaron/xmlserialization.h>

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace BenchXml {

using namespace Calvaron::Framework;

// Times writing and reading a list of 100,000 points as XML, once through SerializableList and
// once through libxml2 directly. Each benchmark prepares its input before the timed loop, so the
// loop measures only the conversion to or from XML. The write side starts from equal values held
// in two shapes, while both readers parse the document that WriteLibrary makes. The element names
// are spelled out by hand in WriteRaw and ReadRaw, so a property renamed in the registration of
// Point has to be renamed there too.
class Point : public Object {
 public:
  std::u16string Name;
  int X = 0;
  double Weight = 0;
};
CALVARON_TYPE(Point, u"BenchXml.Point") {
  type.Property(u"Name", &Point::Name)
      .Property(u"X", &Point::X)
      .Property(u"Weight", &Point::Weight);
}

}  // namespace BenchXml

namespace {

using namespace Calvaron::Framework;
using namespace Calvaron::Framework::XmlSerialization;
using BenchXml::Point;
using Points = SerializableList<std::shared_ptr<Point>>;

constexpr int ItemCount = 100000;

// The name is UTF-8 here, the encoding libxml2 works in, so the hand-written side converts no
// UTF-16 text.
struct RawPoint {
  std::string Name;
  int X = 0;
  double Weight = 0;
};

std::shared_ptr<Points> MakePoints() {
  auto points = std::make_shared<Points>();
  for (int i = 0; i < ItemCount; ++i) {
    auto point = std::make_shared<Point>();
    point->Name = u"point " + ToText(static_cast<std::int64_t>(i));
    point->X = i;
    // Multiples of 0.25 are exact in a double, so the texts stay short: i = 3 gives 0.75 and the
    // last item gives 24999.75.
    point->Weight = i * 0.25;
    points->Add(point);
  }
  return points;
}

std::vector<RawPoint> MakeRawPoints() {
  std::vector<RawPoint> points;
  // These formulas must match MakePoints, or the two writers get different data; i = 5 gives
  // "point 5", 5 and 1.25 in both.
  for (int i = 0; i < ItemCount; ++i) points.push_back({"point " + std::to_string(i), i, i * 0.25});
  return points;
}

std::vector<std::uint8_t> WriteLibrary(const Points& points) {
  auto writer = XmlWriter::ToMemory();
  writer->WriteStartElement(u"Points");
  points.WriteXml(*writer);
  writer->WriteEndElement();
  writer->Close();
  return writer->ToBytes();
}

// Only the pointer type changes, so the text must already be zero-terminated UTF-8.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string WriteRaw(const std::vector<RawPoint>& points) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  // No start-of-document call precedes this, so the output has no XML declaration.
  xmlTextWriterStartElement(writer, X("Points"));
  char number[32];
  for (const RawPoint& point : points) {
    xmlTextWriterStartElement(writer, X("Point"));
    xmlTextWriterWriteElement(writer, X("Name"), X(point.Name.c_str()));
    // to_chars adds no terminator; one byte of the buffer is held back for the zero that libxml2
    // needs.
    auto end = std::to_chars(number, number + sizeof number - 1, point.X).ptr;
    *end = '\0';
    xmlTextWriterWriteElement(writer, X("X"), X(number));
    end = std::to_chars(number, number + sizeof number - 1, point.Weight).ptr;
    *end = '\0';
    xmlTextWriterWriteElement(writer, X("Weight"), X(number));
    xmlTextWriterEndElement(writer);
  }
  xmlTextWriterEndElement(writer);
  // Freeing the writer flushes its pending output into the buffer, so this must come before the
  // content is read. The writer does not own the buffer, which is freed separately once the result
  // is copied.
  xmlFreeTextWriter(writer);
  std::string result(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return result;
}

std::vector<RawPoint> ReadRaw(const std::string& document) {
  std::vector<RawPoint> points;
  xmlTextReaderPtr reader = xmlReaderForMemory(document.data(), static_cast<int>(document.size()),
                                               nullptr, nullptr, XML_PARSE_NONET);
  // Points to the newest record. Growth of the vector may move the records, but the pointer is set
  // again at each append. While it is null, the root element is passed over.
  RawPoint* current = nullptr;
  // Read returns 0 at the end and -1 on a parse error; both end the loop, and the records read so
  // far are returned.
  while (xmlTextReaderRead(reader) == 1) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
    const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    if (std::strcmp(name, "Point") == 0) {
      current = &points.emplace_back();
      continue;
    }
    if (current == nullptr) continue;
    // This allocates a string the caller must free, unlike the name, which belongs to the reader.
    // The reader does not advance, so the next Read reaches the text node, which the element test
    // skips.
    xmlChar* text = xmlTextReaderReadString(reader);
    const char* value = reinterpret_cast<const char*>(text);
    if (std::strcmp(name, "Name") == 0) {
      current->Name = value;
    } else if (std::strcmp(name, "X") == 0) {
      std::from_chars(value, value + std::strlen(value), current->X);
    } else if (std::strcmp(name, "Weight") == 0) {
      std::from_chars(value, value + std::strlen(value), current->Weight);
    }
    xmlFree(text);
  }
  xmlFreeTextReader(reader);
  return points;
}

void BM_WriteList_Calvaron(benchmark::State& state) {
  const auto points = MakePoints();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto document = WriteLibrary(*points);
    // Keeps the size of the last document for the counter, which lets the output sizes of the two
    // writers be compared.
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteList_Calvaron)->Unit(benchmark::kMillisecond);

void BM_WriteList_RawLibxml2(benchmark::State& state) {
  const auto points = MakeRawPoints();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto document = WriteRaw(points);
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteList_RawLibxml2)->Unit(benchmark::kMillisecond);

void BM_ReadList_Calvaron(benchmark::State& state) {
  const auto document = WriteLibrary(*MakePoints());
  for (auto _ : state) {
    // A new list for each pass, so the count checked below comes from this pass alone.
    auto points = std::make_shared<Points>();
    auto reader = XmlReader::FromBytes(document);
    points->ReadXml(*reader);
    if (points->Count() != ItemCount) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(points.get());
  }
}
BENCHMARK(BM_ReadList_Calvaron)->Unit(benchmark::kMillisecond);

void BM_ReadList_RawLibxml2(benchmark::State& state) {
  const auto bytes = WriteLibrary(*MakePoints());
  // ReadRaw takes a string, so the bytes are copied once here, outside the timed loop.
  const std::string document(bytes.begin(), bytes.end());
  for (auto _ : state) {
    auto points = ReadRaw(document);
    if (points.size() != static_cast<std::size_t>(ItemCount)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_ReadList_RawLibxml2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
