// Every command and stage of the units in one include, for the tests and
// benchmarks that drive the program through them. Code in app/ includes the
// headers of the units it calls instead.
#pragma once

#include "app/app.h"
#include "app/autosave.h"
#include "app/browser_panel.h"
#include "app/desktop_keys.h"
#include "app/dialogs.h"
#include "app/editing.h"
#include "app/filename_keyboard.h"
#include "app/grid_screen.h"
#include "app/help_screen.h"
#include "app/input.h"
#include "app/live.h"
#include "app/menu_panel.h"
#include "app/messages.h"
#include "app/status.h"
#include "app/open_lines.h"
#include "app/shell.h"
#include "app/solo.h"
#include "app/transport.h"
#include "app/unsaved_question.h"
