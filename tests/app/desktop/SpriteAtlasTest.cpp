/*
 * Feeds manifest text to the sprite atlas and checks which entries can then be looked up, with
 * what path and size, and that bad input yields a warning rather than a crash.
 */
#include "app/desktop/SpriteAtlas.h"

#include "DesktopFixture.h"

using desktop::SpriteAtlas;

namespace {

using SpriteAtlasTest = DesktopFixture;

TEST_F(SpriteAtlasTest, ReadsEntriesWithOrWithoutTheWrapperAndEitherSizeForm) {
  // The last case gives a bare file name instead of an object, so its size comes out as 1 x 1.
  struct Case {
    const char* text;
    const char* id;
    const char* file;
    engine::Vec2 size;
  } cases[] = {
      {R"({"sprites": {"trash_0": {"file": "trash_0.svg", "size": [1.2, 1.0]}}})",
       "trash_0",
       "trash_0.svg",
       {1.2f, 1.0f}},
      {R"({"sofa": {"svg": "obstacles/sofa.svg", "size": {"width": 3, "height": 1.5}}})",
       "sofa",
       "obstacles/sofa.svg",
       {3, 1.5f}},
      {R"({"_note": "ids to files", "ui_play": "ui/play.svg"})", "ui_play", "ui/play.svg", {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SpriteAtlas atlas;
    ASSERT_TRUE(atlas.LoadText(c.text, "/game/sprites", "manifest.json"));
    EXPECT_EQ(atlas.size(), 1u);  // "_" keys are comments
    const SpriteAtlas::Entry* e = atlas.Find(c.id);
    ASSERT_NE(e, nullptr);
    // File names are resolved against the folder passed to LoadText.
    EXPECT_EQ(e->file, std::filesystem::path("/game/sprites") / c.file);
    EXPECT_EQ(e->size, c.size);
  }
}

TEST_F(SpriteAtlasTest, BadInputIsReportedAndNeverFatal) {
  SpriteAtlas atlas;
  EXPECT_FALSE(atlas.LoadText("{ not json", "/x", "broken.json"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "\"broken.json\" is not a JSON"));
  EXPECT_EQ(atlas.Find("trash_0"), nullptr);

  // The same atlas loads again after the failure, and one bad entry does not fail the whole
  // manifest.
  ASSERT_TRUE(atlas.LoadText(R"({"a": {"size": [1, 1]}, "b": {"file": "b.svg", "size": [0, 2]}})",
                             "/x", "m.json"));
  EXPECT_EQ(atlas.Find("a"), nullptr);  // no file: left out, said so
  EXPECT_TRUE(engine::Log::Contains("\"a\" in \"m.json\" names no file"));
  ASSERT_NE(atlas.Find("b"), nullptr);
  // The valid 2 goes too: [0, 2] becomes 1 x 1, not 1 x 2.
  EXPECT_EQ(atlas.Find("b")->size, (engine::Vec2{1, 1}));  // a size of 0 is refused
  // Lookups can repeat every frame, so three misses must log one line.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(atlas.Find("missing"), nullptr);
  EXPECT_EQ(LogCount("\"missing\""), 1);
  atlas.ReportUnloadable("b", "bad file");
  atlas.ReportUnloadable("b", "bad file");
  EXPECT_EQ(LogCount("\"b\" cannot be drawn"), 1);
}

}  // namespace
