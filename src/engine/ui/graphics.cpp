// UI graphics: images with fills, and drawing canvases through the renderer (see ui.h).
#include <algorithm>
#include <cmath>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// A field declared on a base class, registered for the derived component.
template <class C, class B, class M>
M C::*inherited(M B::*m) { return static_cast<M C::*>(m); }
}  // namespace


// ---- graphic -----------------------------------------------------------------------------------

RectTransform* UIGraphic::rectTransform() const { return object().getComponent<RectTransform>(); }

bool UIGraphic::drawn() const {
  if (!isActiveAndEnabled()) return false;
  Canvas* c = object().getComponentInParent<Canvas>();
  return c && c->isActiveAndEnabled();
}

// Null means that no shader is named or that the name was not found. A failed lookup leaves
// material_ empty, so the next call searches again. A new name replaces the material, while
// emptying the name keeps the one already held.
Material* UIGraphic::material() {
  if (material_ && (materialShader_ == shader || shader.empty())) return material_.get();
  if (shader.empty()) return nullptr;
  materialShader_ = shader;
  auto s = Shader::find(shader);
  if (!s) { material_.reset(); return nullptr; }
  material_ = std::make_shared<Material>(s);
  return material_.get();
}

// ---- image -------------------------------------------------------------------------------------

Vec2 UIImage::nativeSize() const {
  if (sprite.empty()) return {0, 0};
  const SpriteInfo& si = sprites::info(sprite);
  return si.found ? si.size : Vec2{0, 0};
}

void UIImage::setNativeSize() {
  Vec2 n = nativeSize();
  // An empty or unknown sprite has size zero; the rect then keeps its present size.
  if (n.x <= 0 || n.y <= 0) return;
  if (auto* rt = rectTransform()) rt->setSize(n);
}

namespace {

// Point on the border of the square [-1, 1]² in the direction of `deg`.
Vec2 squareBorder(float deg) {
  float r = deg * kDegToRad, c = std::cos(r), s = std::sin(r);
  // Dividing by the larger component pushes it to 1 or -1: 45 degrees gives (1, 1) and 0 degrees
  // gives (1, 0). The divisor is at least about 0.707, so it cannot be zero.
  float m = std::max(std::fabs(c), std::fabs(s));
  return {c / m, s / m};
}

}  // namespace

// Builds a triangle list in the rect's own space, three vertices per triangle; draw turns it into
// screen positions. An empty list means nothing to show.
std::vector<Renderer::Vertex> UIImage::geometry() const {
  std::vector<Renderer::Vertex> out;
  RectTransform* rt = rectTransform();
  if (!rt) return out;
  Rect r = rt->rect();
  if (preserveAspect) {
    Vec2 n = nativeSize();
    if (n.x > 0 && n.y > 0 && r.w > 0 && r.h > 0) {
      // The smaller ratio fits the picture inside the rect, and the pivot shares out the spare
      // room. A 50 by 50 sprite in a 200 by 100 rect gets k = 2 and becomes 100 by 100; a pivot x
      // of 0.5 moves it right by 50.
      float k = std::min(r.w / n.x, r.h / n.y);
      Vec2 s{n.x * k, n.y * k};
      r = {r.x + (r.w - s.x) * rt->pivot.x, r.y + (r.h - s.y) * rt->pivot.y, s.x, s.y};
    }
  }
  Color col = tint;
  // Position and uv come from the same fraction, so a partial fill crops the picture instead of
  // squeezing it.
  auto vert = [&](Vec2 uv) { return Renderer::Vertex{{r.x + r.w * uv.x, r.y + r.h * uv.y}, uv, col}; };
  // draw picks vertices 0, 1, 2 and 5 as the four corners; keep this order in step with it.
  auto quad = [&](Vec2 a, Vec2 b) {  // uv corners: a lower-left, b upper-right
    out.push_back(vert(a));
    out.push_back(vert({b.x, a.y}));
    out.push_back(vert(b));
    out.push_back(vert(a));
    out.push_back(vert(b));
    out.push_back(vert({a.x, b.y}));
  };
  float f = fillAmount_;
  if (fillMethod == FillMethod::None || f >= 1.0f) {
    if (fillMethod != FillMethod::None && f <= 0) return out;
    quad({0, 0}, {1, 1});
    return out;
  }
  if (f <= 0) return out;
  switch (fillMethod) {
    case FillMethod::Horizontal:
      // Origin 1 fills from the right: an amount of 0.25 covers x from 0.75 to 1.
      if (fillOrigin == 1) quad({1 - f, 0}, {1, 1});
      else quad({0, 0}, {f, 1});
      break;
    case FillMethod::Vertical:
      if (fillOrigin == 1) quad({0, 1 - f}, {1, 1});
      else quad({0, 0}, {1, f});
      break;
    case FillMethod::Radial360: {
      static const float starts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
      float a0 = starts[std::clamp(fillOrigin, 0, 3)];
      // Clockwise is negative. From the top (90) with an amount of 0.375 the sweep is -135: the
      // angles become 90, 45 and -45, which makes two triangles covering 1/8 and 1/4 of the
      // square.
      float sweep = 360.0f * f * (fillClockwise ? -1.0f : 1.0f);
      // Angles to visit: the start, every square corner inside the sweep, the end.
      std::vector<float> angles{a0};
      float step = sweep < 0 ? -90.0f : 90.0f;
      // The starts are multiples of 90, so the nearest corner lies 45 degrees on.
      float corner = a0 + (sweep < 0 ? -45.0f : 45.0f);
      // The first corner strictly after the start in the sweep's direction.
      while ((sweep < 0 && corner >= a0) || (sweep > 0 && corner <= a0)) corner += step;
      for (; (sweep < 0 && corner > a0 + sweep) || (sweep > 0 && corner < a0 + sweep); corner += step) angles.push_back(corner);
      angles.push_back(a0 + sweep);
      Vec2 centre{0.5f, 0.5f};
      // Fans out from the centre. Between neighbouring angles the border is one straight edge;
      // without the corner angles a triangle would cut the corner off.
      for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        Vec2 p = squareBorder(angles[i]), q = squareBorder(angles[i + 1]);
        out.push_back(vert(centre));
        out.push_back(vert({(p.x + 1) / 2, (p.y + 1) / 2}));
        out.push_back(vert({(q.x + 1) / 2, (q.y + 1) / 2}));
      }
      break;
    }
    case FillMethod::None:
      break;
  }
  return out;
}

void UIImage::draw(Renderer& r) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Renderer::TextureRef tex;
  if (!sprite.empty()) {
    Canvas* c = rt->canvas();
    // The height in real pixels: 40 units at canvas scale 2 and density 1.5 ask for 120. The
    // picture collector below uses the same formula, so change both together.
    float px = rt->size().y * (c ? c->scaleFactor() : 1.0f) * r.pixelDensity();
    tex = r.spriteTexture(sprite, px);
    if (!tex) return;  // missing sprite: logged once, nothing drawn
  }
  auto verts = geometry();
  Affine2 m = rt->screenMatrix();
  Color k = extraTint;
  for (auto& v : verts) {
    v.pos = m.apply(v.pos);
    // extraTint multiplies the tint already in the vertices: alpha 0.5 under an extra alpha of 0.5
    // gives 0.25.
    v.color = {v.color.r * k.r, v.color.g * k.g, v.color.b * k.b, v.color.a * k.a};
  }
  // The whole picture as one quad: drawn over only the part of it that shows.
  if (verts.size() == 6 && verts[0].uv.x == 0 && verts[0].uv.y == 0 && verts[2].uv.x == 1 && verts[2].uv.y == 1) {
    const Vec2 corners[4] = {verts[0].pos, verts[1].pos, verts[2].pos, verts[5].pos};
    r.drawQuad(tex, corners, {0, 0, 1, 1}, verts[0].color, material());
    return;
  }
  r.drawTriangles(tex, verts, material());
}

LW_COMPONENT(UIImage) {
  t.field("sprite", &UIImage::sprite);
  t.field("color", inherited<UIImage>(&UIGraphic::tint));
  t.field("raycastTarget", inherited<UIImage>(&UIGraphic::raycastTarget));
  t.field("fillMethod", &UIImage::fillMethod);
  t.field("fillOrigin", &UIImage::fillOrigin);
  t.field("fillAmount", &UIImage::fillAmount_);
  t.field("fillClockwise", &UIImage::fillClockwise);
  t.field("preserveAspect", &UIImage::preserveAspect);
  t.field("shader", inherited<UIImage>(&UIGraphic::shader));
}

// ---- drawing canvases ---------------------------------------------------------------------------

namespace {

// Parents come before children and earlier siblings before later ones, so later ones cover them.
// The hit test in events.cpp walks subtrees the opposite way and must change with this.
void drawTree(Renderer& r, SceneObject& o) {
  if (!o.activeInHierarchy()) return;
  for (UIGraphic* g : o.getComponents<UIGraphic>())
    if (g->enabled()) g->draw(r);
  for (auto& c : o.children()) drawTree(r, *c);
}

// The same rule as in events.cpp; if the two differed, clicks would follow another canvas order
// than the drawing.
Camera* canvasCamera(Canvas* c) {
  SceneObject* o = c->camera.get();
  if (!o) return nullptr;
  Camera* cam = o->getComponent<Camera>();
  return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

// The initialiser exists for its side effect: it registers both callbacks during static
// initialisation.
const bool kRegistered = [] {
  Renderer::addOverlayDrawer([](Renderer& r, World& w, Camera* after) {
    bool began = false;
    for (Canvas* c : Canvas::allInOrder(w)) {
      // A null `after` selects the canvases without a usable camera.
      if (canvasCamera(c) != after) continue;
      if (!began) { r.beginScreenSpace(); began = true; }
      c->refreshLayout();
      drawTree(r, c->object());
    }
  });
  // A scene being prepared: the pictures of its images, hidden ones too, at their drawn size.
  Renderer::addPictureCollector([](Renderer& r, World& w) {
    for (UIImage* img : w.findComponents<UIImage>(true)) {
      if (img->sprite.empty()) continue;
      RectTransform* rt = img->rectTransform();
      if (!rt) continue;
      Canvas* c = rt->canvas();
      // The result is dropped; the call is made so that the renderer meets the sprite at this size
      // beforehand.
      r.spriteTexture(img->sprite, rt->size().y * (c ? c->scaleFactor() : 1.0f) * r.pixelDensity());
    }
  });
  return true;
}();

}  // namespace

}  // namespace engine
