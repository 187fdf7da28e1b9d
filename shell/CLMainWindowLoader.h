// The last step of the launch: loading the main window layout ("Morvalen") with
// the application delegate as its owner. The main window's code installs the
// loader that builds it; until one is installed, a plain window titled
// "Varnholt" stands in, closing hides it and a reopen brings it back.
#pragma once

#include <functional>

class CLAppDelegate;

using CLMainWindowLoader = std::function<void(CLAppDelegate& owner)>;

// Installs the loader (null: the plain window). Set before the launch finishes.
void CLSetMainWindowLoader(CLMainWindowLoader loader);
// Runs the installed loader. Main thread only.
void CLLoadMainWindowLayout(CLAppDelegate& owner);
