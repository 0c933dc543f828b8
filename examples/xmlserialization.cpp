// The shortest use of the XML forms: a list of numbers written as XML.
#include <calvaron/platform.h>
#include <calvaron/xmlserialization.h>

#include <iostream>

int main() {
  using namespace Calvaron::Framework;
  using Numbers = XmlSerialization::SerializableList<int>;
  auto numbers = std::make_shared<Numbers>();
  numbers->Add(1);
  numbers->Add(2);
  std::cout << ToUtf8(XmlSerializer(TypeOf<Numbers>()).SerializeToText(Value(numbers))) << '\n';
}
