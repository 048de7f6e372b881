// The SDL window and its GLES2 context (see render.h).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/extensions.h"
#include "engine/render/render.h"

namespace engine {

namespace {
Window* gCurrentWindow = nullptr;
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color::black();
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool Image::savePng(const std::string& path, std::string* error) const {
  if (width <= 0 || height <= 0) {
    if (error) *error = "empty picture";
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32, width * 4,
                                                      SDL_PIXELFORMAT_ABGR8888);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  int rc = IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    if (error) *error = "cannot write " + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

Window::Window() = default;
Window::~Window() { close(); }

Window* Window::current() { return gCurrentWindow; }

bool Window::open(const WindowConfig& config, std::string* error) {
  if (window_) return true;
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    close();
    return false;
  };
#ifndef __EMSCRIPTEN__  // a page always has its canvas
  // No display and no explicit driver: draw offscreen rather than fail.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!config.hidden) logWarn("window: no display found (DISPLAY and WAYLAND_DISPLAY are unset); drawing offscreen, nothing will be seen");
  }
#endif
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start SDL video");
  }
  // A driver's one-time set-up is not made twice at once: the start's worker is waited for.
  GlDriverWarmup::await();
  // Hold the GL library for the whole process, so closing a window does not unload the driver.
  static bool glHeld = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)glHeld;
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // optional: tilt
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // No depth or stencil buffer (SDL asks for 16 bits of depth unless told): the game draws in
  // order and tests neither, and a software driver would keep another screen of memory for it.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                   config.height, flags);
  if (!w) return fail("cannot open the window");
  window_ = w;
  if (!config.icon.empty()) {
    SDL_Surface* icon = nullptr;
    if (config.icon.ends_with(".svg")) {
      if (SDL_RWops* rw = SDL_RWFromFile(config.icon.c_str(), "rb")) {
        icon = IMG_LoadSizedSVG_RW(rw, 256, 256);
        SDL_RWclose(rw);
      }
    } else {
      icon = IMG_Load(config.icon.c_str());
    }
    if (icon) {
      SDL_SetWindowIcon(w, icon);
      SDL_FreeSurface(icon);
    } else {
      logWarn("window icon " + config.icon + " cannot be read: " + IMG_GetError());
    }
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) return fail("cannot create an OpenGL ES 2 context");
  context_ = ctx;
  GlDriverWarmup::release();
  SDL_GL_MakeCurrent(w, ctx);
  if (config.vsync) SDL_GL_SetSwapInterval(1);
  else SDL_GL_SetSwapInterval(0);
  fullscreen_ = config.fullscreen;
  gCurrentWindow = this;
  findPartialPresent();
  logInfo(std::string("window: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
          reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return true;
}

void Window::close() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  context_ = nullptr;
  window_ = nullptr;
  copySubBuffer_ = nullptr;
  if (gCurrentWindow == this) gCurrentWindow = nullptr;
  // SDL video stays initialised until the process ends: unloading the GL driver after every window
  // (screenshots open and close one) costs time and leaves the driver's one-time allocations behind.
}

namespace {
bool gQuitRequested = false;
}

void Window::requestQuit() {
  gQuitRequested = true;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
}

bool Window::quitWasRequested() { return gQuitRequested; }

bool Window::pumpEvents(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          exposed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          if (focused_) {
            focused_ = false;
            input.reset();
            if (onFocusChanged) onFocusChanged(false);
          }
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
          if (!focused_) {
            focused_ = true;
            if (onFocusChanged) onFocusChanged(true);
          }
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) setFullscreen(!fullscreen_);
        input.handleEvent(e);
        break;
      default:
        input.handleEvent(e);
        break;
    }
  }
  if (window_) input.setScreenSize(size());
  return !quit_;
}

void Window::findPartialPresent() {
  copySubBuffer_ = nullptr;
#ifndef __EMSCRIPTEN__
  if (const char* e = std::getenv("LW_PARTIAL_PRESENT"); e && std::string_view(e) == "0") return;
  // Only the software rasteriser: there a swap hands the X server every pixel of the window, while
  // a GPU's swap is a cheap flip that a compositor may rely on.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe"))) return;
  // GLX only when SDL loaded libGL for this context (an EGL context, Wayland or the offscreen
  // driver, never loads it), looked up in the library SDL already holds.
  void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!gl) return;
  auto currentContext = reinterpret_cast<void* (*)()>(dlsym(gl, "glXGetCurrentContext"));
  auto currentDisplay = reinterpret_cast<void* (*)()>(dlsym(gl, "glXGetCurrentDisplay"));
  auto currentDrawable = reinterpret_cast<unsigned long (*)()>(dlsym(gl, "glXGetCurrentDrawable"));
  auto queryExtensions = reinterpret_cast<const char* (*)(void*, int)>(dlsym(gl, "glXQueryExtensionsString"));
  auto procAddress = reinterpret_cast<void* (*)(const unsigned char*)>(dlsym(gl, "glXGetProcAddressARB"));
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  auto defaultScreen = x11 ? reinterpret_cast<int (*)(void*)>(dlsym(x11, "XDefaultScreen")) : nullptr;
  if (currentContext && currentDisplay && currentDrawable && queryExtensions && procAddress && defaultScreen &&
      currentContext() && currentDisplay() && currentDrawable()) {
    if (listsExtension(queryExtensions(currentDisplay(), defaultScreen(currentDisplay())), "GLX_MESA_copy_sub_buffer")) {
      copySubBuffer_ = reinterpret_cast<decltype(copySubBuffer_)>(
          procAddress(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
      currentDisplay_ = currentDisplay;
      currentDrawable_ = currentDrawable;
    }
  }
  // SDL holds both libraries for as long as the context lives; these handles only counted them.
  if (x11) dlclose(x11);
  dlclose(gl);
#endif
}

void Window::takeNewSize() {
  if (window_ && copySubBuffer_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void Window::present(const std::vector<Region>& regions) {
  if (!window_) return;
  if (!copySubBuffer_) {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    return;
  }
  void* display = currentDisplay_();
  unsigned long drawable = currentDrawable_();
  if (!display || !drawable) return;
  if (regions.empty()) {
    Vec2 d = drawableSize();
    copySubBuffer_(display, drawable, 0, 0, int(d.x), int(d.y));
    return;
  }
  for (const Region& r : regions)
    if (r.w > 0 && r.h > 0) copySubBuffer_(display, drawable, r.x, r.y, r.w, r.h);
}

void Window::raise() {
  if (!window_) return;
  auto* w = static_cast<SDL_Window*>(window_);
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  SDL_RaiseWindow(w);
}

void Window::setFullscreen(bool on) {
  if (!window_) return;
  if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

Vec2 Window::size() const {
  if (!window_) return kHeadlessScreen;
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
  return {float(w), float(h)};
}

Vec2 Window::drawableSize() const {
  if (!window_) return kHeadlessScreen;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  if (w <= 0 || h <= 0) return size();
  return {float(w), float(h)};
}

float Window::pixelDensity() const {
  Vec2 s = size(), d = drawableSize();
  return s.y > 0 ? d.y / s.y : 1.0f;
}

Image Window::readPixels() const {
  Image img;
  if (!window_) return img;
  Vec2 d = drawableSize();
  img.width = int(d.x);
  img.height = int(d.y);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(img.width) * img.height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.rgba.resize(raw.size());
  std::size_t row = static_cast<std::size_t>(img.width) * 4;
  for (int y = 0; y < img.height; ++y)
    std::copy_n(&raw[static_cast<std::size_t>(img.height - 1 - y) * row], row, &img.rgba[static_cast<std::size_t>(y) * row]);
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the window is opaque
  return img;
}

}  // namespace engine
