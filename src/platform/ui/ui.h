#pragma once

// The window toolkit layer in one include.
#include "platform/ui/application.h"
#include "platform/ui/component.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/entries.h"
#include "platform/ui/focus.h"
#include "platform/ui/form.h"
#include "platform/ui/handler.h"
#include "platform/ui/menus.h"
