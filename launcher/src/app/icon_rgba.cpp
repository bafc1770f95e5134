// Build-time tool: turns a PNG into a C++ source holding its raw RGBA
// pixels, rows top to bottom, so the launcher reads no image at start.
//   tolva-icon-rgba <in.png> <out.cpp> <namespace> <name>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs("usage: tolva-icon-rgba in.png out.cpp namespace name\n", stdout);
    return 0;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s in.png out.cpp namespace name\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot read");
    return 1;
  }
  // Gives the image four channels in either case: a PNG without alpha gets opaque pixels, and
  // FALSE means that no colour is made transparent. The result is a new pixbuf, so it and the
  // loaded one each need their own unref.
  GdkPixbuf* image = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  // Rows may be padded, so the stride can be larger than width * 4. The loop starts each row at y
  // * stride and writes only its first width * 4 bytes, which leaves the output packed.
  int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);

  // The definitions need `extern`: a const at namespace scope has internal linkage in C++, and a
  // declaration in another source would then find nothing to link to.
  std::string out = "// Generated from " + std::string(argv[1]) + " at build time.\n#include <cstdint>\n\nnamespace " +
                    argv[3] + " {\n\nextern const int " + argv[4] + "_width = " + std::to_string(width) +
                    ";\nextern const int " + argv[4] + "_height = " + std::to_string(height) +
                    ";\nextern const std::uint8_t " + argv[4] + "_rgba[] = {";
  for (int y = 0; y < height; ++y) {
    out += "\n   ";
    for (int x = 0; x < width * 4; ++x) out += " " + std::to_string(pixels[y * stride + x]) + ",";
  }
  out += "\n};\n\n}  // namespace " + std::string(argv[3]) + "\n";
  std::ofstream(argv[2], std::ios::binary) << out;
  g_object_unref(image);
  g_object_unref(loaded);
  return 0;
}
