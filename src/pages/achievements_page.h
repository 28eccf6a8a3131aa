// The Achievements page of the settings menu: master switch, sign-in form,
// account line and options, and the running game's achievement list. The
// service (online/achievements.h) does the work; the page draws it.
#pragma once


namespace talvenmor {
class Achievements;
}

namespace talvenmor::options_pages {

// The page's own state.
struct AchievementsPage {
  int drawn_login_state = -1;  // what the page showed last frame
  bool refocus = false;        // give the focus to this frame's first fitting control
};

void achievements_tab(AchievementsPage& page, Achievements& service);

}  // namespace talvenmor::options_pages
