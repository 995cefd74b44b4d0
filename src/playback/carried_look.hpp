// A look carried onto another patch. When a show change moves fixtures, changes their profiles or
// the pixel controllers, what the rig shows goes on showing on the new patch, and a look handed over
// across an update restart is fitted to the show the new console plays.
#pragma once

#include "playback/show_plan.hpp"
#include "show/pixel_controllers.hpp"

namespace pellora::playback {

// The sampled levels of every fixture that both plans have, carried over to its profile in `to`
// (channels mapped by role when the profile changed in any way). Fixtures that were at their
// defaults, and new fixtures, play defaults.
FlatLevels carriedLevels(const ShowPlan& from, const ShowPlan& to, const LevelMap& sampled);

// Every controller of the plan gets a look buffer (4 bytes per pixel) holding as many of `source`'s
// bytes for the same controller as fit; the rest stays off.
show::PixelLook fittedLook(const ShowPlan& plan, const show::PixelLook& source);

}  // namespace pellora::playback
