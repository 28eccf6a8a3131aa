/*
 * Checks that set_hotkeys installs four actions in the order quick save, quick load, slot step and
 * new slot, and that the matching free functions call them. Empty actions, and a wholly empty set,
 * turn the calls into no-ops. An action that replaces the set while it runs must not run again on
 * a later call.
 */
#include "states/hotkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace talvenmor::states {
namespace {

TEST(QuickSaveHotkeys, InstalledActionsRunAndReplacementsTakeOver) {
  set_hotkeys({});
  // Nothing installed: every call is a no-op.
  quick_save();
  quick_load();
  save_new_slot();
  slot_step(1);

  std::string log;
  set_hotkeys({[&] { log += "S"; }, [&] { log += "L"; },
               [&](int d) { log += "step" + std::to_string(d); }, [&] { log += "N"; }});
  quick_save();
  quick_load();
  slot_step(-1);
  slot_step(1);
  save_new_slot();
  EXPECT_EQ(log, "SLstep-1step1N");

  log.clear();
  // Only the quick-save action is given; the other calls must fall through silently.
  set_hotkeys({[&] { log += "s2"; }, {}, {}, {}});
  quick_save();
  quick_load();
  slot_step(1);
  save_new_slot();
  EXPECT_EQ(log, "s2");

  set_hotkeys({});
  quick_save();
  EXPECT_EQ(log, "s2");
}

TEST(QuickSaveHotkeys, AnActionMayReplaceTheHotkeysWhileRunning) {
  int runs = 0;
  set_hotkeys({[&] {
                 // This replaces the closure that is still executing, so the increment below runs
                 // after its owner is gone.
                 set_hotkeys({});  // destroys the installed action
                 ++runs;
               },
               {}, {}, {}});
  quick_save();
  quick_save();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace talvenmor::states
