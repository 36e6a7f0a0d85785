#pragma once

#include <functional>
#include <string>

namespace engine {

class SceneObject;

// An object template: a name and the code that dresses a fresh object (components, children,
// field values). World::Spawn makes a copy; the copy's Created hooks run once the whole
// template is built, never half way.
struct Template {
  std::string name;
  std::function<void(SceneObject&)> build;

  explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace engine
