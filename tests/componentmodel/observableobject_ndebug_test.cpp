// Built as release code of a client is: with NDEBUG, before any header.
#ifndef NDEBUG
#define NDEBUG
#endif

#include <calvaron/componentmodel/observableobject.h>

#include <gtest/gtest.h>

#include <memory>

namespace Calvaron::Framework::ComponentModel {
namespace {

class Strict : public ObservableObject {
 public:
  bool ThrowOnInvalidPropertyName() const override { return true; }
};

TEST(ObservableObject, CheckPropertyNameVanishesWithNdebug) {
  auto strict = std::make_shared<Strict>();
  int evaluated = 0;
  [[maybe_unused]] auto name = [&evaluated] {
    ++evaluated;
    return u"Nope";
  };
  CALVARON_CHECK_PROPERTY_NAME(*strict, name());
  EXPECT_EQ(evaluated, 0);
  EXPECT_THROW(strict->CheckPropertyName(u"Nope"), ArgumentException)
      << "the function itself always works";
}

}  // namespace
}  // namespace Calvaron::Framework::ComponentModel
