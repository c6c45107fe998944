#include "player/api/ultrasnd.h"

#include "platform/pc.h"
#include "player/api/player.h"

namespace player {

UltrasndConfig ultrasndConfig;
std::array<char, 13> ultrasndValue{};

namespace {

constexpr char kName[8] = {'U', 'L', 'T', 'R', 'A', 'S', 'N', 'D'};
constexpr std::uint16_t kEnvironmentLimit = 0x7FFF;
constexpr std::uint16_t kPortTable[6] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};

std::uint8_t EnvByte(std::uint16_t segment, std::uint16_t offset) {
  return pc::Peek8(pc::FarPtr{offset, segment});
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Position of the character after the n-th comma of the value, or -1.
int FieldStart(int comma) {
  int seen = 0;
  for (int i = 0; i < 12 && ultrasndValue[i] != 0; ++i) {
    if (ultrasndValue[i] == ',' && ++seen == comma) return i + 1;
  }
  return -1;
}

// A field of one digit gives that digit; one of two characters gives 10 plus its second digit
// (every two-digit IRQ and DMA number lies between 10 and 15). A field ends at a comma or at
// the end of the value. Anything else (no field, empty, longer, not digits) reads as 0, "not
// given", so that no value outside the latch tables comes out of here.
std::uint8_t ReadField(int start, std::uint8_t highest) {
  if (start < 0) return 0;
  int length = 0;
  while (start + length < 12 && ultrasndValue[start + length] != 0 &&
         ultrasndValue[start + length] != ',') {
    ++length;
  }
  int value = 0;
  if (length == 1 && IsDigit(ultrasndValue[start])) {
    value = ultrasndValue[start] - '0';
  } else if (length == 2 && IsDigit(ultrasndValue[start + 1])) {
    value = 10 + (ultrasndValue[start + 1] - '0');
  } else {
    return 0;
  }
  return value <= highest ? static_cast<std::uint8_t>(value) : 0;
}

}  // namespace

void ReadUltrasndValue() {
  ultrasndValue.fill(0);
  pc::Regs r;
  r.set_ah(0x62);
  pc::Int(0x21, r);
  const std::uint16_t env = pc::Peek16(pc::FarPtr{0x2C, r.bx});
  std::uint16_t pos = 0;
  while (pos < kEnvironmentLimit && EnvByte(env, pos) != 0) {
    bool match = true;
    for (std::uint16_t i = 0; i < 8 && match; ++i) {
      match = EnvByte(env, static_cast<std::uint16_t>(pos + i)) == kName[i];
    }
    match = match && EnvByte(env, static_cast<std::uint16_t>(pos + 8)) == '=';
    if (match) {
      std::uint16_t from = static_cast<std::uint16_t>(pos + 9);
      for (int i = 0; i < 12; ++i) {
        const std::uint8_t c = EnvByte(env, static_cast<std::uint16_t>(from + i));
        if (c == 0) break;
        ultrasndValue[i] = static_cast<char>(c);
      }
      return;
    }
    while (pos < kEnvironmentLimit && EnvByte(env, pos) != 0) ++pos;
    ++pos;  // behind the terminator
  }
}

std::uint16_t UltrasndPort() {
  ReadUltrasndValue();
  if (ultrasndValue[0] == 0) return 0;
  const int index = ultrasndValue[1] - '1';
  // A second character outside 1..6 names no port: not given.
  if (index < 0 || index > 5) return 0;
  return kPortTable[index];
}

std::uint8_t UltrasndDma() {
  ReadUltrasndValue();
  if (ultrasndValue[0] == 0) return 0;
  return ReadField(FieldStart(1), 7);
}

std::uint8_t UltrasndIrq() {
  ReadUltrasndValue();
  if (ultrasndValue[0] == 0) return 0;
  return ReadField(FieldStart(3), 15);
}

void SetPlayerIrq(std::uint8_t irq) {
  ultrasndConfig.irq = irq;
}
void SetPlayerDma(std::uint8_t dma) {
  ultrasndConfig.dma = dma;
}
void SetPlayerPort(std::uint16_t port) {
  ultrasndConfig.port = port;
}

}  // namespace player
