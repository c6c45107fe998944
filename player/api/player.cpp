// The player's programming interface over its one static instance.
#include "player/api/player.h"

#include "player/api/card.h"
#include "player/api/playback.h"
#include "player/api/ultrasnd.h"
#include "player/engine/channel_state.h"
#include "player/loaders/dispatch.h"
#include "player/loaders/module_file.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/song_model.h"

namespace player {

std::uint8_t LoadModule(std::string_view fileName, std::uint32_t fileOffset, std::uint8_t useDma) {
  // The interrupt service must not read a song while it is being built.
  if (control.installed) StopPlayback();
  const std::uint8_t mode = ultrasndConfig.dma == 0 ? 0 : useDma;
  control.songLoaded = false;
  const std::uint16_t result = LoadModuleFile(fileName.substr(0, 255), fileOffset, mode);
  control.songLoaded = result == kLoadOk || result == kLoadPartial;
  return static_cast<std::uint8_t>(result & 0xFF);
}

void FreeModule() {
  StopPlayback();
  if (song.patternStore != 0) FreeBlock(song.patternStore);
  if (song.instrumentStore != 0) FreeBlock(song.instrumentStore);
  // Cleared, so that a second call frees nothing again.
  song.patternStore = 0;
  song.instrumentStore = 0;
  control.songLoaded = false;
}

std::uint8_t PlayerBeat() {
  return static_cast<std::uint8_t>(playback.beatRow & 0xFF);
}

void ResetPlayer() {
  ultrasndConfig = UltrasndConfig{};
  ultrasndValue.fill(0);
  card = CardState{};
  loader = LoaderState{};
  headerBuffer.fill(0);
  ClearSongModel();
  for (auto& cell : rowBuffer) cell = kEmptyCell;
  ResetPlacement();
  ResetEngine();
  ResetPlaybackControl();
}

}  // namespace player
