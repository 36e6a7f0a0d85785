/*
 * Converts between screen pixels and world units, and picks the main camera from a list kept in
 * activation order. Activated and Deactivated maintain that list, and main() searches it from the
 * newest end. The screen size is one value shared by all cameras, so changing it alters every
 * camera's aspect and conversions at once.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <vector>

#include "engine/Handle.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {
namespace {
constexpr LogTopic kLog{"engine"};

Vec2 g_screen{Camera::kDefaultScreenWidth, Camera::kDefaultScreenHeight};

// Active cameras, oldest activation first.
std::vector<Handle<Camera>>& ActiveCameras() {
  static std::vector<Handle<Camera>> cameras;
  return cameras;
}

// Also drops handles whose camera no longer exists, so the list does not grow with dead entries.
void Forget(const Camera* cam) {
  auto& list = ActiveCameras();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [cam](const Handle<Camera>& h) { return !h || h.get() == cam; }),
             list.end());
}

bool Usable(const Camera* cam) {
  // Only cameras of the current world: a stale world in a test never leaks its camera in.
  return cam && cam->isLive() && World::HasCurrent() && &cam->world() == &World::Current();
}
}  // namespace

Camera* Camera::main() {
  const auto& list = ActiveCameras();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Camera* cam = it->get();
    if (Usable(cam) && cam->object().CompareTag(kMainCameraTag)) return cam;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Camera* cam = it->get();
    if (Usable(cam)) return cam;
  }
  return nullptr;
}

void Camera::SetScreenSize(float width, float height) {
  // Written as negated comparisons so that NaN is refused too; the accepted minimum also keeps the
  // divisions by g_screen.y valid.
  if (!(width >= 1.0f) || !(height >= 1.0f)) {
    kLog.Warning("a camera screen size needs at least 1 x 1 pixels; the old size is kept");
    return;
  }
  g_screen = {width, height};
}

Vec2 Camera::screenSize() {
  return g_screen;
}

void Camera::ResetScreenSize() {
  g_screen = {kDefaultScreenWidth, kDefaultScreenHeight};
}

float Camera::aspect() const {
  return g_screen.x / g_screen.y;
}

float Camera::worldUnitsPerPixel() const {
  return 2.0f * orthographicSize / g_screen.y;
}

Vec2 Camera::ScreenToWorld(Vec2 pixels) const {
  const Vec2 centre = object().position();
  // With orthographicSize 5 and a height of 1920, k is 10 / 1920; pixel (540, 1440) on a 1080-wide
  // screen lies 480 pixels above the middle, so 2.5 units above the camera.
  const float k = worldUnitsPerPixel();
  return {centre.x + (pixels.x - g_screen.x * 0.5f) * k,
          centre.y + (pixels.y - g_screen.y * 0.5f) * k};
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
  const Vec2 centre = object().position();
  const float k = worldUnitsPerPixel();
  if (k <= 0.0f) return {g_screen.x * 0.5f, g_screen.y * 0.5f};  // a zero-size camera
  return {(world.x - centre.x) / k + g_screen.x * 0.5f,
          (world.y - centre.y) / k + g_screen.y * 0.5f};
}

void Camera::Activated() {
  // Removing first prevents a duplicate and moves a reactivated camera to the newest place, where
  // main() looks first.
  Forget(this);
  ActiveCameras().push_back(this);
}

void Camera::Deactivated() {
  Forget(this);
}

}  // namespace engine
