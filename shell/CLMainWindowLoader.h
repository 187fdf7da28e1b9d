// The last step of the launch: loading the main window layout ("Morvalen") with
// the application delegate as its owner. Unless another loader is installed
// (tests install their own), the layout of shell/CLMorvalenLayout.h is loaded
// with the standard makers and its window joins the application.
#pragma once

#include <functional>

class CLAppDelegate;

using CLMainWindowLoader = std::function<void(CLAppDelegate& owner)>;

// Installs the loader (null: the main window layout). Set before the launch finishes.
void CLSetMainWindowLoader(CLMainWindowLoader loader);
// Runs the installed loader. Main thread only.
void CLLoadMainWindowLayout(CLAppDelegate& owner);
