// The demo tour script (apps/krol/demo-tour.krs), carried in the launcher.
#pragma once

namespace krol_app {

extern const char* const kDemoTour;

}  // namespace krol_app
