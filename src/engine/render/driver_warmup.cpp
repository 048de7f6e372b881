// The GL driver loaded on a worker thread while the game starts (see render.h).
//
// Most of the time before the first picture of a desktop start goes to the system's GL driver:
// mapping and binding its libraries (with Mesa, the shader compiler LLVM among them) and setting
// up its screen. None of it needs the window: EGL's surfaceless platform loads the same driver
// without a display connection, so a worker does that while the main thread builds the world and
// connects to the display. When the window's own context is made the driver is already mapped
// and initialised, and the worker's display is let go. On X11 the window stays with SDL's GLX:
// its context shares the driver's libraries and one-time set-up with the worker's (on llvmpipe,
// GLX also lets the window show only what a frame redrew). Where EGL or the platform is missing,
// nothing is done and the window loads the driver as before.
#include "engine/render/extensions.h"
#include "engine/render/render.h"

#ifndef __EMSCRIPTEN__
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <mutex>
#include <thread>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

GlDriverWarmup::GlDriverWarmup() = default;
GlDriverWarmup::~GlDriverWarmup() = default;
void GlDriverWarmup::await() {}
void GlDriverWarmup::release() {}

#else

namespace {

struct Warmup {
  std::mutex mutex;  // guards the fields below
  std::thread worker;
  EGLDisplay display = EGL_NO_DISPLAY;
  PFNEGLTERMINATEPROC terminate = nullptr;
};

Warmup* gWarmup = nullptr;  // the running one, if any (owned by its GlDriverWarmup)

// On the worker: the driver loaded and its screen made, through a surfaceless EGL display.
void loadDriver(Warmup& w) {
  PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplay = nullptr;
  PFNEGLINITIALIZEPROC initialize = nullptr;
  PFNEGLTERMINATEPROC terminate = nullptr;
  PFNEGLRELEASETHREADPROC releaseThread = nullptr;
  bool available = false;
  // Kept loaded for the process, like the GL library the window holds.
  if (void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
    auto query = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(lib, "eglQueryString"));
    initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(lib, "eglInitialize"));
    terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(lib, "eglTerminate"));
    releaseThread = reinterpret_cast<PFNEGLRELEASETHREADPROC>(dlsym(lib, "eglReleaseThread"));
    if (getProc && query && initialize && terminate && releaseThread) {
      const char* clientExtensions = query(EGL_NO_DISPLAY, EGL_EXTENSIONS);
      if (listsExtension(clientExtensions, "EGL_EXT_platform_base") && listsExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT"));
      available = platformDisplay != nullptr;
    }
  }
  if (!available) return;
  EGLDisplay d = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d != EGL_NO_DISPLAY && initialize(d, &major, &minor) == EGL_TRUE) {
    std::lock_guard lock(w.mutex);
    w.display = d;
    w.terminate = terminate;
  }
  releaseThread();  // this thread's EGL state; the display stays initialised
}

}  // namespace

GlDriverWarmup::GlDriverWarmup() {
  auto* w = new Warmup;
  std::lock_guard lock(w->mutex);
  w->worker = std::thread([w] { loadDriver(*w); });
  gWarmup = w;
  impl_ = w;
}

GlDriverWarmup::~GlDriverWarmup() {
  auto* w = static_cast<Warmup*>(impl_);
  if (!w) return;
  if (w->worker.joinable()) w->worker.join();
  if (w->display != EGL_NO_DISPLAY) w->terminate(w->display);
  if (gWarmup == w) gWarmup = nullptr;
  delete w;
}

void GlDriverWarmup::await() {
  // A driver's one-time set-up may not be made twice at once: the window waits for the worker.
  if (Warmup* w = gWarmup; w && w->worker.joinable()) w->worker.join();
}

void GlDriverWarmup::release() {
  Warmup* w = gWarmup;
  if (!w) return;
  await();
  std::lock_guard lock(w->mutex);
  if (w->display != EGL_NO_DISPLAY) w->terminate(w->display);
  w->display = EGL_NO_DISPLAY;
}

#endif

}  // namespace engine
