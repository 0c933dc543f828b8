// The shortest use of the binary data subsystem: a number in both byte orders.
#include <calvaron/io.h>

#include <cstdio>

int main() {
  using namespace Calvaron::Framework::Conversion;
  for (const EndianConverter* order : {&EndianConverter::Big(), &EndianConverter::Little()}) {
    for (std::uint8_t byte : order->GetBytes(std::int32_t{1042})) std::printf("%02X ", byte);
    std::printf("\n");
  }
}
