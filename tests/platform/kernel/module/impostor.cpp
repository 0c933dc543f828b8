// A plug-in whose file name (libImpostor.so) differs from the name it declares: loading
// it by the name "Impostor" must fail and leave nothing of it in the catalogue.
#include <calvaron/platform/type.h>

namespace Impostor {

class Mask : public Calvaron::Framework::Object {};

CALVARON_TYPE(Mask, u"Impostor.Mask") {}

}  // namespace Impostor

CALVARON_MODULE(u"SomebodyElse", u"1.0.0.0") {}
