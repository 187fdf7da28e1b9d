#include "library/CLCellImages.h"

#include <map>

#include "core/NSImageEx.h"
#include "platform/Assert.h"

namespace CLCellImages {

platform::ui::PixbufRef imageNamed(const std::string& name) {
  CL_ASSERT_MAIN_THREAD();
  static std::map<std::string, platform::ui::PixbufRef> images;
  auto found = images.find(name);
  if (found != images.end()) return found->second;
  platform::ui::PixbufRef pixbuf;
  if (NSImageEx::ImageRef image = NSImageEx::resourceImageNamed(name); image && image->pixbuf())
    // The pixbuf lives as long as the image that holds it.
    pixbuf = platform::ui::PixbufRef(image, image->pixbuf());
  images.emplace(name, pixbuf);
  return pixbuf;
}

}  // namespace CLCellImages
