// The pointer animation that follows the music: on every new odd row number the pointer image
// steps through images 1, 2, 3, 2.
#pragma once

namespace display {

// One step, once per frame; the new image shows at the next pointer update.
void StepBeatIcon();

void ResetBeatIcon();

}  // namespace display
