#include "player/loaders/dispatch.h"

#include <cstring>

#include "player/api/card.h"
#include "player/loaders/mod_loader.h"
#include "player/loaders/module_file.h"
#include "player/loaders/s3m_loader.h"
#include "player/loaders/sample_upload.h"
#include "player/loaders/song_model.h"
#include "player/loaders/xm_loader.h"

namespace player {

namespace {

void ReleaseStores() {
  if (song.instrumentStore != 0) FreeBlock(song.instrumentStore);
  if (song.patternStore != 0) FreeBlock(song.patternStore);
  song.instrumentStore = 0;
  song.patternStore = 0;
}

// The song fields a load fills; the rest of the model (usedChannels, which the first card
// reset of a MOD load reads) carries over as the loaders expect.
void ForgetSong() {
  const std::uint16_t used = song.usedChannels;
  ClearSongModel();
  song.usedChannels = used;
}

}  // namespace

std::uint16_t LoadModuleFile(std::string_view name, std::uint32_t startOffset,
                             std::uint8_t uploadMode) {
  loader.result = kLoadOk;
  loader.startOffset = startOffset;
  card.uploadMode = uploadMode;
  ForgetSong();
  ResetPlacement();

  if (!OpenModuleFile(name)) return kLoadOpenFailed;

  SeekModule(0);
  if (loader.result == kLoadOk) {
    ReadModuleHeader(0, kHeaderBytes);
    const bool wholeHeader = loader.result == kLoadOk;
    const std::uint8_t* h = headerBuffer.data();
    const std::uint16_t modChannels = wholeHeader ? ModChannelsFromTag(h + 1080) : 0;
    if (modChannels != 0) {
      song.formatKind = kFormatMod;
      song.channelCount = modChannels;
      LoadMod();
    } else if (std::memcmp(h + 44, "SCRM", 4) == 0) {
      song.formatKind = kFormatS3m;
      LoadS3m();
    } else if (std::memcmp(h, "Extended Module:", 16) == 0) {
      song.formatKind = kFormatXm;
      LoadXm();
    } else {
      SetLoadResult(kLoadUnknownFormat);
    }
  }

  if (loader.result == kLoadReadFailed) {
    loader.result = kLoadPartial;
  } else if (loader.result != kLoadOk) {
    ReleaseStores();
  }
  CloseModuleFile();
  // Also after a load cut short: the point behind each sample otherwise holds the extra unit
  // of its DMA transfer (a byte of the scratch area from behind the data read, an old song's or,
  // for unsigned data, one flipped to full scale), which the card plays as the neighbour of the
  // last point on every pass of a loop.
  if (loader.result == kLoadOk || loader.result == kLoadPartial) FixupPass();
  return loader.result;
}

}  // namespace player
