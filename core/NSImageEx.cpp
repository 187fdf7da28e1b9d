#include "core/NSImageEx.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstring>

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace NSImageEx {
namespace {

// PNG signature, then the IHDR chunk: bit depth at byte 24, colour type at 25.
bool isGreyPNG(const platform::Data& d) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  return d.size() > 25 && std::memcmp(d.data(), sig, 8) == 0 && std::memcmp(d.data() + 12, "IHDR", 4) == 0 &&
         d[24] == 8 && d[25] == 0;
}

bool hasPrefix(const platform::Data& d, std::initializer_list<uint8_t> p) {
  return d.size() >= p.size() && std::equal(p.begin(), p.end(), d.begin());
}

Bitmap bitmapOf(GdkPixbuf* p) {
  Bitmap b;
  b.width = gdk_pixbuf_get_width(p);
  b.height = gdk_pixbuf_get_height(p);
  b.samplesPerPixel = gdk_pixbuf_get_n_channels(p);
  b.bitsPerSample = gdk_pixbuf_get_bits_per_sample(p);
  b.bitsPerPixel = b.samplesPerPixel * b.bitsPerSample;
  b.bytesPerRow = gdk_pixbuf_get_rowstride(p);
  const guint8* px = gdk_pixbuf_read_pixels(p);
  size_t length = gdk_pixbuf_get_byte_length(p);
  b.pixels.assign(px, px + length);
  return b;
}

// A grey-and-alpha bitmap as an RGBA pixbuf with equal colour channels, which
// PNG writes and every reader shows the same.
GdkPixbuf* pixbufFromGreyAlpha(const Bitmap& g) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, g.width, g.height);
  if (!p) return nullptr;
  guint8* out = gdk_pixbuf_get_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const uint8_t* s = g.pixels.data() + static_cast<size_t>(y) * g.bytesPerRow + x * 2;
      guint8* d = out + static_cast<size_t>(y) * stride + x * 4;
      d[0] = d[1] = d[2] = s[0];
      d[3] = s[1];
    }
  return p;
}

}  // namespace

Image::Image(GdkPixbuf* pixbuf, bool greySource) : pixbuf_(pixbuf), greySource_(greySource) {}
Image::~Image() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

int Image::width() const { return pixbuf_ ? gdk_pixbuf_get_width(pixbuf_) : 0; }
int Image::height() const { return pixbuf_ ? gdk_pixbuf_get_height(pixbuf_) : 0; }

ImageRef Image::imageWithData(const platform::Data& data) {
  const char* type = nullptr;
  if (hasPrefix(data, {0x89, 'P', 'N', 'G'}))
    type = "png";
  else if (hasPrefix(data, {0xff, 0xd8, 0xff}))
    type = "jpeg";
  if (!type) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, data.data(), data.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  if (!pixbuf) return nullptr;
  return std::make_shared<Image>(pixbuf, isGreyPNG(data));
}

ImageRef Image::imageWithContentsOfFile(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) return nullptr;
  bool grey = false;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    platform::Data head(26);
    grey = fread(head.data(), 1, head.size(), f) == head.size() && isGreyPNG(head);
    fclose(f);
  }
  return std::make_shared<Image>(pixbuf, grey);
}

std::optional<platform::Data> Image::pngData() const {
  if (!pixbuf_) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf_, &buffer, &size, "png", nullptr, nullptr)) return std::nullopt;
  platform::Data d(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
  g_free(buffer);
  return d;
}

std::string imageNameWithState(const std::string& base, ImageState state) {
  switch (state) {
    case ImageState::Normal: return base + "_0";
    case ImageState::Selected: return base + "_1";
    case ImageState::Disabled: return base + "_2";
    case ImageState::Hover: return base + "_3";
    case ImageState::Monochrome: return base + "_m";
  }
  return base;
}

ImageRef resourceImageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string last = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  std::string base = last, type = "png";
  if (auto dot = last.find_last_of('.'); dot != std::string::npos && dot > 0) {
    base = last.substr(0, dot);
    type = last.substr(dot + 1);
  }
  const platform::Bundle& bundle = platform::Bundle::mainBundle();
  std::string path = bundle.pathForResource(base, type, "images");
  // Our artwork is drawn as SVG where a PNG is named.
  if (path.empty() && type == "png") path = bundle.pathForResource(base, "svg", "images");
  if (path.empty()) path = bundle.pathForResource(base, type);
  if (path.empty()) {
    CLLog("Resource path could not be found for image %@ (%@)", name, type);
    CLLog("mainBundle: %@", bundle.bundlePath());
    CLLog("URL: %@", "file://" + bundle.bundlePath() + "/");
    std::string probe = bundle.bundlePath() + "/Contents/Resources/" + base + "." + type;
    bool reachable = g_file_test(probe.c_str(), G_FILE_TEST_IS_REGULAR);
    CLLog(reachable ? "NSURL checkResourceIsReachableAndReturnError: YES"
                    : "NSURL checkResourceIsReachableAndReturnError: NO");
    return nullptr;
  }
  ImageRef image = Image::imageWithContentsOfFile(path);
  if (!image) {
    CLLog("Image could not be created for %@", path);
    return nullptr;
  }
  image->setName(base);
  return image;
}

ImageRef resourceImageNamed(const std::string& base, ImageState state) {
  return resourceImageNamed(imageNameWithState(base, state));
}

std::optional<Bitmap> monochromeBitmap(const Bitmap& src) {
  if (src.bitsPerSample != 8 || (src.bitsPerPixel != 32 && src.bitsPerPixel != 24)) return std::nullopt;
  int bytesPerPixel = src.bitsPerPixel / 8;
  if (src.width <= 0 || src.height <= 0 || src.bytesPerRow < src.width * bytesPerPixel ||
      src.pixels.size() < static_cast<size_t>(src.height - 1) * src.bytesPerRow + src.width * bytesPerPixel)
    return std::nullopt;
  Bitmap g;
  g.width = src.width;
  g.height = src.height;
  g.bitsPerSample = 8;
  g.samplesPerPixel = 2;
  g.bitsPerPixel = 16;
  g.bytesPerRow = src.width * 2;
  g.pixels.resize(static_cast<size_t>(g.bytesPerRow) * g.height);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const uint8_t* s = src.pixels.data() + static_cast<size_t>(y) * src.bytesPerRow + x * bytesPerPixel;
      uint8_t* d = g.pixels.data() + static_cast<size_t>(y) * g.bytesPerRow + x * 2;
      double grey = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
      // nearbyint rounds halves to even in the default rounding mode.
      d[0] = static_cast<uint8_t>(std::nearbyint(grey));
      d[1] = bytesPerPixel == 4 ? s[3] : 255;
    }
  return g;
}

ImageRef monochromeImageUsingSoftware(const ImageRef& image) {
  if (!image || !image->pixbuf()) return image;
  if (image->isGreySource()) {
    CLLog("NSInageEx: %@ appears to be grayscale/monochrome", image->name());
    return image;
  }
  Bitmap src = bitmapOf(image->pixbuf());
  std::optional<Bitmap> grey = monochromeBitmap(src);
  if (!grey) {
    CLLog("NSInageEx: Unsupported bitdepth %d (bps = %d spp = %d) for image %@", src.bitsPerPixel,
          src.bitsPerSample, src.samplesPerPixel, image->name());
    return nullptr;
  }
  auto copy = std::make_shared<Image>(pixbufFromGreyAlpha(*grey));
  copy->setName(image->name());
  return copy;
}

ImageRef monochromeImageUsingHardware(const ImageRef& image) {
  if (image && image->pixbuf()) {
    if (std::optional<Bitmap> grey = monochromeBitmap(bitmapOf(image->pixbuf()))) {
      auto copy = std::make_shared<Image>(pixbufFromGreyAlpha(*grey));
      copy->setName(image->name());
      return copy;
    }
  }
  return std::make_shared<Image>(nullptr);
}

}  // namespace NSImageEx
