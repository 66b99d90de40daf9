// The module as the host sees it: a loaded library and its twelve entry points, found by name.
#pragma once

#include <string>

#include "vexlo/entry_points.h"

struct Module {
  std::string path;
  void* library = nullptr;
  KPXVexloExtensionInitFn init = nullptr;
  KPXVexloExtensionProcessMsFn processMs = nullptr;
  KPXVexloExtensionBeforeStartedFn beforeStarted = nullptr;
  KPXVexloExtensionStartedFn started = nullptr;
  KPXVexloExtensionStoppedFn stopped = nullptr;
  KPXVexloExtensionKeyPressFn keyPress = nullptr;
  KPXVexloExtensionMainFn main = nullptr;
  KPXVexloExtensionErrorFrameFn errorFrame = nullptr;
  KPXVexloExtensionErrorStateFn errorState = nullptr;
  KPXVexloExtensionEveryMessageFn everyMessage = nullptr;
  KPXVexloAPIVersionCheckFn versionCheck = nullptr;
  KPXVexloExtensionProcessGUIFn processGUI = nullptr;
};

// Loads the library and resolves every entry point; false with one message naming the file (and
// the missing entry points) in `error`.
bool loadModule(const std::string& path, Module& module, std::string& error);

// Calls the version check; false with a message when it does not answer 1, 2 and 1.
bool checkModuleVersion(const Module& module, std::string& error);
