// What --info adds for an S3M song: the file's channels as the player maps and pans them, and
// every instrument with its sample's C-4 speed.
#pragma once

#include <ostream>

namespace krolplay {

void PrintS3mInfo(std::ostream& out);

}  // namespace krolplay
