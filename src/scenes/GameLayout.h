#pragma once

// The world layout of "SampleScene", shared by the parts that build it (obstacles, judging,
// scoring, game flow). World units; y points up; the camera sits at the origin.
//
//   y =  8.0  top of the screen
//   y =  6.0  top of the lanes: obstacles are placed here
//   y = -4.0  centre of the cleaning area (lane length 10)
//   y = -8.0  bottom of the screen
//   y = -9.5  top of the out-of-bounds volume (obstacles vanish once wholly off screen)
//
// Lanes run from the top down; lane 0 is on the left, since a DRUNK there wants a swipe to the
// left and is not mirrored.
namespace game_layout {

// Portrait 9:16: an orthographic size of 8 shows 16 units of height and 9 of width.
inline constexpr float kCameraOrthographicSize = 8.0f;
inline constexpr float kWorldWidth = 9.0f;
inline constexpr float kWorldHeight = 16.0f;
inline constexpr float kScreenTopY = 8.0f;
inline constexpr float kScreenBottomY = -8.0f;

// ---- lanes
inline constexpr int kLaneCount = 3;
inline constexpr float kLaneSpacing = 2.5f;
inline constexpr float kLaneX[kLaneCount] = {-kLaneSpacing, 0.0f, kLaneSpacing};
// Where an obstacle is placed: the lane objects' own position.
inline constexpr float kLaneTopY = 6.0f;
inline constexpr float kLaneLength = 10.0f;
// A lane's trigger volume: narrow enough that an obstacle in one lane never touches the next
// lane's volume (obstacle half width + lane half width = 0.8 + 0.5 < 2.5), and reaching from
// just above the spawn point down to the cleaning area's centre.
inline constexpr float kLaneVolumeWidth = 1.0f;
inline constexpr float kLaneVolumeTopY = kLaneTopY + 0.5f;

// ---- the cleaning area (the judging zone), at the bottom end of the lanes
inline constexpr float kCleaningAreaY = kLaneTopY - kLaneLength;  // -4
inline constexpr float kCleaningAreaHeight = 2.8f;
inline constexpr float kCleaningAreaWidth = kWorldWidth;

// ---- obstacles: sprite quad and trigger volume, in world units at scale 1
inline constexpr float kObstacleSpriteSize = 1.8f;
inline constexpr float kObstacleVolumeWidth = 1.6f;
inline constexpr float kObstacleVolumeHeight = 1.4f;

// ---- the out-of-bounds volume, beyond the cleaning area in the direction of travel. An
// obstacle (half height 0.7) touches it once its centre is below -9.5 + 0.7 = -8.8, when its top
// edge (-8.1) is already below the screen, so nothing vanishes in view.
inline constexpr float kOutOfBoundsTopY = -9.5f;
inline constexpr float kOutOfBoundsHeight = 2.5f;
inline constexpr float kOutOfBoundsY = kOutOfBoundsTopY - kOutOfBoundsHeight * 0.5f;  // -10.75
inline constexpr float kOutOfBoundsWidth = kWorldWidth + 2.0f;

// ---- the scrolling ground
// Floor boards across the screen. A board that has scrolled below the bottom of the wrap volume
// jumps up by the whole set's height, 16.614. For the screen to stay covered, the set must be at
// least one board taller than the screen: 16.614 - 16 = 0.614 >= board height. 28 boards of
// 16.614 / 28 = 0.59336 do; the lowest board's top is never below -8, so the boards always
// reach 8.614 - 0.593 = 8.02 >= 8.
inline constexpr float kGroundWrapDistance = 16.614f;
inline constexpr int kGroundTileCount = 28;
inline constexpr float kGroundTileHeight = kGroundWrapDistance / kGroundTileCount;
inline constexpr float kGroundTileWidth = kWorldWidth;
// The first board's bottom edge sits on the bottom of the screen.
inline constexpr float kGroundFirstTileY = kScreenBottomY + kGroundTileHeight * 0.5f;
// The wrap volume: from the bottom of the screen to above the highest board.
inline constexpr float kGroundVolumeBottomY = kScreenBottomY;
inline constexpr float kGroundVolumeTopY = kScreenTopY + 2.0f;
// Contact layer of the boards and the wrap volume (obstacles and zones are on layer 1).
inline constexpr unsigned kGroundLayer = 2;
// Behind everything else on the default layer.
inline constexpr int kGroundSortingOrder = -100;

// ---- skins: one theme per shop skin, in shop order; sprite ids start with the skin's name
inline constexpr const char* kSkinNames[] = {"default", "beach", "space"};
inline constexpr int kSkinCount = 3;

// ---- decor: the zone's band and the player standing below it
inline constexpr int kZoneBandSortingOrder = -50;
// The feet (the picture's pivot): the cleaner stands between the zone's lower edge (-5.4) and the
// bottom of the screen (-8).
inline constexpr float kPlayerY = -7.85f;
inline constexpr float kPlayerSize = 2.4f;
inline constexpr int kPlayerSortingOrder = 2;

}  // namespace game_layout
