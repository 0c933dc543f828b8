// A plug-in built with the installed calvaron_add_plugin: the consumer loads it by name.
#include <calvaron/platform.h>

namespace ConsumerShapes {

class Square : public Calvaron::Framework::Object {
 public:
  int Side() const { return 3; }
};
CALVARON_TYPE(Square, u"ConsumerShapes.Square") { type.Property(u"Side", &Square::Side); }

}  // namespace ConsumerShapes

CALVARON_MODULE(CALVARON_MODULE_NAME, u"1.0.0.0") {}
