/*
 * Decodes the PNG built into the program to RGBA through libpng's simplified API and gives it to
 * SDL as the window's icon; if decoding fails, the window is left as it was.
 */
#include "hosts/window_icon.h"

#include "window_icon_png.h" // generated from share/icons: corvanta_icon_png[]

#include <png.h>

#include <vector>

void window_icon_set(SDL_Window* window) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, corvanta_icon_png, sizeof corvanta_icon_png))
        return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return;
    }
    // The surface borrows `pixels` without copying, so the vector must outlive it.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
        static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}
