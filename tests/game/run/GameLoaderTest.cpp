/*
 * Checks how a scene's loader brings the game controller to life. The fixture hands it a template
 * that counts its builds in made, so a second loader can be seen to build nothing while a
 * controller lives. A loader without a template makes no controller and logs advice instead.
 */
#include "game/run/GameLoader.h"

#include "common/StaticInstance.h"
#include "game/run/GameManager.h"
#include "support/EngineFixture.h"

namespace {

class GameLoaderTest : public EngineFixture {
 protected:
  engine::Template MakeTemplate() {
    return engine::Template{"GameManager", [this](engine::SceneObject& o) {
                              ++made;
                              o.AddComponent<GameManager>();
                            }};
  }
  // As a scene builds it: the template is set before the loader's Created runs.
  void MakeLoader(const char* name) {
    world().BeginBuild();
    Make(name)->AddComponent<GameLoader>()->gameManager = MakeTemplate();
    world().EndBuild();
  }
  int made = 0;
};

TEST_F(GameLoaderTest, MakesTheControllerOnlyWhenNoneLives) {
  MakeLoader("Loader");
  ASSERT_EQ(made, 1);
  GameManager* gm = static_instance::Get(GameManager::gameManager);
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->object().parent(), nullptr);
  EXPECT_TRUE(gm->object().keptAcrossLoads());

  MakeLoader("Loader 2");
  // The extra frames let a late build show up too, in the count or as another live controller.
  Step(3);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(static_instance::Get(GameManager::gameManager), gm);
}

TEST_F(GameLoaderTest, LoaderWithoutATemplateSaysHowToFixIt) {
  Make("Loader")->AddComponent<GameLoader>();
  EXPECT_EQ(static_instance::Get(GameManager::gameManager), nullptr);
  EXPECT_TRUE(LogContains("give the loader the GameManager template"));
}

}  // namespace
