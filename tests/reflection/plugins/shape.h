// The contract the test plug-ins implement and the tests use: an abstract shape.
#pragma once

#include <calvaron/platform/type.h>

#include <string>

namespace PlugInTests {

class Shape : public Calvaron::Framework::Object {
 public:
  virtual std::u16string Describe() const = 0;
};
CALVARON_TYPE(Shape, u"PlugInTests.Shape") {}

}  // namespace PlugInTests
