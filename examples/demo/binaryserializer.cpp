// Section: an object graph with a shared reference, written in the binary form and read
// back.
#include <calvaron/platform/binaryserializer.h>
#include <calvaron/platform/culture.h>
#include <calvaron/platform/memorystream.h>
#include <calvaron/platform/text.h>

#include <iostream>
#include <memory>

namespace CalvaronDemo {

/// Object graphs: a team whose two members share one office, written in the binary
/// form and read back with the sharing kept.
void ObjectGraphs();

namespace GraphDemo {

using namespace Calvaron::Framework;

class Office : public Object {
 public:
  std::u16string City;
  int Floor = 0;
};
CALVARON_TYPE(Office, u"CalvaronDemo.Office") {
  type.Attributes(SerializableAttribute())
      .Property(u"City", &Office::City)
      .Property(u"Floor", &Office::Floor);
}

class Person : public Object {
 public:
  std::u16string Name;
  DateTime Joined;
  std::shared_ptr<Office> Desk;
  std::shared_ptr<Person> Mentor;
  int Visits = 0;  // session state, not persisted
};
CALVARON_TYPE(Person, u"CalvaronDemo.Person") {
  type.Attributes(SerializableAttribute())
      .Property(u"Name", &Person::Name)
      .Property(u"Joined", &Person::Joined)
      .Property(u"Desk", &Person::Desk)
      .Property(u"Mentor", &Person::Mentor)
      .Property(u"Visits", &Person::Visits, NonSerializedAttribute());
}

}  // namespace GraphDemo

void ObjectGraphs() {
  using namespace Calvaron::Framework;
  using GraphDemo::Office;
  using GraphDemo::Person;
  std::cout << "\n== Object graphs ==\n";

  auto office = std::make_shared<Office>();
  office->City = u"Lyon";
  office->Floor = 3;
  auto ada = std::make_shared<Person>();
  ada->Name = u"Ada";
  ada->Joined = DateTime(2019, 4, 1);
  ada->Desk = office;
  ada->Visits = 12;
  auto ben = std::make_shared<Person>();
  ben->Name = u"Ben";
  ben->Joined = DateTime(2023, 9, 15);
  ben->Desk = office;  // the same office
  ben->Mentor = ada;

  const BinaryObjectSerializer serializer;
  IO::MemoryStream stream;
  serializer.Serialize(stream, ben);
  std::cout << "graph of 2 people and 1 office: " << stream.Length() << " bytes\n";

  stream.SetPosition(0);
  const std::shared_ptr<Person> back = serializer.Deserialize<Person>(stream);
  const auto joined = back->Joined.ToString(u"yyyy-MM-dd", CultureInfo::InvariantCulture());
  std::cout << ToUtf8(back->Name) << ", joined " << ToUtf8(joined) << ", mentored by " << ToUtf8(back->Mentor->Name) << '\n';
  std::cout << "office: " << ToUtf8(back->Desk->City) << ", floor " << back->Desk->Floor << '\n';
  std::cout << "one shared office after reading: " << std::boolalpha
            << (back->Desk == back->Mentor->Desk) << '\n';
  std::cout << "visits (not persisted): " << back->Mentor->Visits << '\n';
}

}  // namespace CalvaronDemo
