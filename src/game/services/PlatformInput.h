// The platform input the sound pool reads: the back key.
#pragma once

namespace game {

// True in the frame the platform back key (Escape on the desktop) went down.
bool platformBackKeyPressed();

}  // namespace game
