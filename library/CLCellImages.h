// The bundle images the list cells draw, loaded by resource name once per
// program and shared by every cell (main thread only, as all drawing is).
#pragma once

#include <string>

#include "platform/ui/CellDrawing.h"

namespace CLCellImages {

// The image of that name, or empty when the bundle has none (the loader logs
// that once; the miss is remembered too).
platform::ui::PixbufRef imageNamed(const std::string& name);

}  // namespace CLCellImages
