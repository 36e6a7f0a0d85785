// beatsweep_render_icon: draws an SVG at one square size into a PNG, with the rasteriser the
// game draws its sprites with (SDL2_image), so the installed icons look like the game's art.
// A build-time tool: cmake/Install.cmake renders the hicolor theme's sizes with it.
//
//   beatsweep_render_icon icon.svg 48 out/48x48/apps/beatsweep.png

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "beatsweep_render_icon: give SVG SIZE PNG (size in pixels, 8 to 1024)\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || size < 8 || size > 1024) {
    std::fprintf(stderr, "beatsweep_render_icon: the size must be 8 to 1024 pixels, not \"%s\"\n",
                 argv[2]);
    return 2;
  }
  SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "beatsweep_render_icon: cannot read %s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  SDL_Surface* picture = IMG_LoadSizedSVG_RW(in, static_cast<int>(size), static_cast<int>(size));
  SDL_RWclose(in);
  if (!picture) {
    std::fprintf(stderr, "beatsweep_render_icon: %s is not an SVG it can draw: %s\n", argv[1],
                 IMG_GetError());
    return 1;
  }
  // A viewBox that is not square would give another size: the theme's folders promise this one.
  if (picture->w != size || picture->h != size) {
    std::fprintf(stderr,
                 "beatsweep_render_icon: %s drew at %dx%d, not %ldx%ld; give it a "
                 "square viewBox\n",
                 argv[1], picture->w, picture->h, size, size);
    SDL_FreeSurface(picture);
    return 1;
  }
  const int saved = IMG_SavePNG(picture, argv[3]);
  SDL_FreeSurface(picture);
  if (saved != 0) {
    std::fprintf(stderr, "beatsweep_render_icon: cannot write %s: %s\n", argv[3], IMG_GetError());
    return 1;
  }
  return 0;
}
