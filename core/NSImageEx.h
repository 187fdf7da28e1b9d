// Images: loaded from the application bundle by resource name (with the state
// suffixes "_0" normal, "_1" selected, "_2" disabled, "_3" hover and "_m"
// monochrome), decoded from downloaded bytes, and their monochrome copies made
// by our own pixel pass. Images are GdkPixbufs; nothing here needs a display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace NSImageEx {

class Image {
 public:
  // Takes over the reference; a null pixbuf is an image without representation.
  explicit Image(GdkPixbuf* pixbuf, bool greySource = false);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // PNG or JPEG bytes (the only formats that come from the store); nullptr when
  // they do not make an image.
  static std::shared_ptr<Image> imageWithData(const platform::Data& data);
  // Any image file the loaders read (PNG, SVG, ...); nullptr when it makes none.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);

  GdkPixbuf* pixbuf() const { return pixbuf_; }
  bool hasRepresentation() const { return pixbuf_ != nullptr; }
  int width() const;
  int height() const;
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // The source was stored as 8-bit grey with one sample per pixel.
  bool isGreySource() const { return greySource_; }
  // The image as PNG bytes; none without representation.
  std::optional<platform::Data> pngData() const;

 private:
  GdkPixbuf* pixbuf_;
  bool greySource_;
  std::string name_;
};

using ImageRef = std::shared_ptr<Image>;

enum class ImageState { Normal, Selected, Disabled, Hover, Monochrome };
// "name_0", "name_1", "name_2", "name_3" or "name_m".
std::string imageNameWithState(const std::string& base, ImageState state);

// The bundle image of that name (extension optional, "png" by default; an SVG of
// the same base name stands in for a PNG). nullptr, with log lines, when there is
// none or it does not load.
ImageRef resourceImageNamed(const std::string& name);
ImageRef resourceImageNamed(const std::string& base, ImageState state);

// A bitmap as the pixel pass sees it.
struct Bitmap {
  int width = 0, height = 0;
  int bitsPerPixel = 0, bitsPerSample = 8, samplesPerPixel = 0;
  int bytesPerRow = 0;
  platform::Data pixels;
};

// The grey-and-alpha copy (2 samples, 16 bits per pixel) of a 32-bit RGBA or
// 24-bit RGB bitmap: grey = 0.299 R + 0.587 G + 0.114 B rounded half to even,
// alpha copied (255 for RGB). None for any other depth.
std::optional<Bitmap> monochromeBitmap(const Bitmap& source);

// The monochrome copy: the image itself when it is grey already, nullptr for an
// unsupported depth (both logged).
ImageRef monochromeImageUsingSoftware(const ImageRef& image);
// The fallback of the original filter path: the pixel pass again, or an image
// without representation when that fails.
ImageRef monochromeImageUsingHardware(const ImageRef& image);

}  // namespace NSImageEx
