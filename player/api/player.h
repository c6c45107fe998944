// The music player's programming interface: eleven operations on one static player.
#pragma once

#include <cstdint>
#include <string_view>

namespace player {

std::uint8_t UltrasndIrq();
void SetPlayerIrq(std::uint8_t irq);
std::uint8_t UltrasndDma();
void SetPlayerDma(std::uint8_t dma);
std::uint16_t UltrasndPort();
void SetPlayerPort(std::uint16_t port);

// Load results: 0 loaded; 1 open failed; 3 pattern data would reach segment 9000h;
// 4 unknown format; 5 XM version below 0104h; 6 a seek or read failed or came back short.
std::uint8_t LoadModule(std::string_view fileName, std::uint32_t fileOffset, std::uint8_t useDma);
void FreeModule();
void StartPlayback(std::uint8_t amplification, std::uint8_t separation, std::uint8_t useCardTimer);
void StopPlayback();
std::uint8_t PlayerBeat();

// Puts the whole player back to its program-start state (no song, default configuration).
// For a fresh program run on a fresh machine.
void ResetPlayer();

}  // namespace player
