/*
 * Drives the input system with queued pointer, key, finger and acceleration input, then steps a
 * world one frame at a time and reads back what game code would see. Input sent between frames is
 * taken up by the next frame, so most tests inject first, call frame() and then check. Pointer
 * state gathers all that happened in a frame, while the touch moves through its phases one per
 * frame and can lag behind it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"

using namespace engine;

namespace {
// The input is registered as a system of the current world, so w.frame() advances it and
// Input::get() in a component reaches this same object.
struct InputTest : ::testing::Test {
  World w;
  Input in;
  void SetUp() override {
    w.makeCurrent();
    w.addSystem(&in);
  }
  void frame() { w.frame(1.0f / 60); }
};
}  // namespace

// A tap shorter than a frame must not be lost: down and up are both true while held is already
// false. The touch shows one phase per frame, so it needs a second frame for Ended and a third to
// disappear.
TEST_F(InputTest, PressAndReleaseQueuedBeforeOneFrameAreBothSeenInOrder) {
  in.injectPointer(TouchPhase::Began, {100, 200});
  in.injectPointer(TouchPhase::Ended, {110, 200});
  frame();
  EXPECT_TRUE(in.pointerDown());
  EXPECT_TRUE(in.pointerUp());
  EXPECT_FALSE(in.pointerHeld());
  ASSERT_EQ(in.pointerEvents().size(), 2u);
  EXPECT_EQ(in.pointerEvents()[0].phase, TouchPhase::Began);
  EXPECT_EQ(in.pointerEvents()[1].phase, TouchPhase::Ended);
  // The touch still reports its end on the next frame, then is gone.
  EXPECT_EQ(in.touch().phase, TouchPhase::Began);
  frame();
  EXPECT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch().phase, TouchPhase::Ended);
  EXPECT_FALSE(in.pointerDown());
  frame();
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(InputTest, TouchPhasesFollowAHeldPointerInScreenSpace) {
  in.injectPointer(TouchPhase::Began, {100, 700});  // window pixels: near the bottom
  frame();
  EXPECT_EQ(in.touch().phase, TouchPhase::Began);
  // Window y counts down from the top and screen y up from the bottom: on a 720 pixel high screen,
  // 720 - 700 = 20.
  EXPECT_EQ(in.touch().position, (Vec2{100, 20}));  // screen pixels: bottom-left origin
  frame();
  EXPECT_EQ(in.touch().phase, TouchPhase::Stationary);
  in.injectPointer(TouchPhase::Moved, {160, 700});
  frame();
  EXPECT_EQ(in.touch().phase, TouchPhase::Moved);
  // 160 - 100 = 60 along x since the previous frame.
  EXPECT_EQ(in.touch().deltaPosition, (Vec2{60, 0}));
  EXPECT_TRUE(in.pointerHeld());
  in.injectPointer(TouchPhase::Ended, {160, 700});
  frame();
  EXPECT_EQ(in.touch().phase, TouchPhase::Ended);
  EXPECT_TRUE(in.pointerUp());
  frame();
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(InputTest, StrayReleaseAndDoublePressDoNotBreakTheState) {
  in.injectPointer(TouchPhase::Ended, {5, 5});
  frame();
  // A release with no press before it is dropped.
  EXPECT_FALSE(in.pointerUp());
  in.injectPointer(TouchPhase::Began, {5, 5});
  in.injectPointer(TouchPhase::Began, {6, 5});
  frame();
  EXPECT_TRUE(in.pointerHeld());
  // A second press while the pointer is down is turned into a move, so presses and releases stay
  // paired.
  EXPECT_EQ(in.pointerEvents()[1].phase, TouchPhase::Moved);
}

TEST_F(InputTest, BackKeyAndKeysLastOneFrame) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  in.handleEvent(e);
  frame();
  EXPECT_TRUE(in.backPressed());
  EXPECT_TRUE(in.keyDown(SDLK_ESCAPE));
  EXPECT_TRUE(in.keyHeld(SDLK_ESCAPE));
  frame();
  EXPECT_FALSE(in.backPressed());
  EXPECT_FALSE(in.keyDown(SDLK_ESCAPE));
  // No key-up was sent, so the key stays held although its down state lasted one frame.
  EXPECT_TRUE(in.keyHeld(SDLK_ESCAPE));
  in.pressBack();
  frame();
  EXPECT_TRUE(in.backPressed());
}

TEST_F(InputTest, ArrowKeysTiltAndInjectionSetsTheRestingValue) {
  frame();
  EXPECT_EQ(in.acceleration(), kRestingAcceleration);
  in.injectKey(SDLK_LEFT, true);
  frame();
  EXPECT_LT(in.acceleration().x, -0.1f);
  in.injectKey(SDLK_LEFT, false);
  // The arrow is released before the same frame, so no tilt is left on top of the injected value
  // and it reads back exactly.
  in.setAcceleration({0.5f, 0, -1});
  frame();
  EXPECT_EQ(in.acceleration(), (Vec3{0.5f, 0, -1}));
}

// Shake detection reads the acceleration in physics steps, which some 1/60 s frames do not have; the
// jolt must be seen by at least one step and then go away.
class StepProbe : public Component {
 public:
  int joltSteps = 0;
  void fixedUpdate() override {
    // Measured as the distance from rest, so the constant resting pull does not count as a jolt.
    if ((Input::get().acceleration() - kRestingAcceleration).length() >= 2) ++joltSteps;
  }
};

TEST_F(InputTest, ShakeJoltIsSeenByAPhysicsStepThenEnds) {
  // The world runs on between rounds and each waits 0, 1 or 2 extra frames, so the shake begins at
  // different points between physics steps.
  for (int start = 0; start < 3; ++start) {
    auto* probe = w.createObject("probe")->addComponent<StepProbe>();
    for (int i = 0; i < start; ++i) frame();
    in.shake();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_GE(probe->joltSteps, 1) << "offset " << start;
    EXPECT_LE(probe->joltSteps, 3);
    EXPECT_EQ(in.acceleration(), kRestingAcceleration);
    // Each round has its own probe, whose count starts at zero.
    w.destroy(&probe->object());
  }
}

// Component code may call Input::get() in a world where no input was added; it gets an idle one
// with a default screen size.
TEST(InputGet, WithoutAnInputSystemReadsAsIdle) {
  World w;
  w.makeCurrent();
  EXPECT_FALSE(Input::get().pointerDown());
  EXPECT_EQ(Input::get().screenSize(), kHeadlessScreen);
}

TEST_F(InputTest, FirstFingerIsThePointerOthersAreIgnored) {
  auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    in.handleEvent(e);
  };
  finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f);
  finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f);
  frame();
  EXPECT_TRUE(in.pointerDown());
  // Finger coordinates are fractions of the window: 0.5 of 1280 by 720 is 640, 360.
  EXPECT_EQ(in.pointerWindow(), (Vec2{640, 360}));
  // Lifting the ignored finger must not release the pointer, which belongs to finger 7 until that
  // one lifts.
  finger(SDL_FINGERUP, 8, 0.2f, 0.2f);
  frame();
  EXPECT_TRUE(in.pointerHeld());
  finger(SDL_FINGERUP, 7, 0.25f, 0.5f);
  frame();
  EXPECT_TRUE(in.pointerUp());
  EXPECT_EQ(in.pointerWindow(), (Vec2{320, 360}));
}

// Input keeps the world awake until every phase of a touch has been reported, and while anything
// is held; afterwards only a new event can change anything.
TEST_F(InputTest, NextWakeIsBusyUntilATouchHasEndedAndWhileKeysAreHeld) {
  EXPECT_EQ(in.nextWake(), kNoWake);
  in.injectPointer(TouchPhase::Began, {100, 200});
  in.injectPointer(TouchPhase::Ended, {110, 200});
  EXPECT_EQ(in.nextWake(), 0);
  frame();  // Began
  EXPECT_EQ(in.nextWake(), 0);
  frame();  // Ended
  // Ended has only just been reported, so one more frame is needed to clear the touch.
  EXPECT_EQ(in.nextWake(), 0);
  frame();  // gone
  EXPECT_EQ(in.nextWake(), kNoWake);
  in.injectKey(SDLK_LEFT, true);
  frame();
  frame();
  EXPECT_EQ(in.nextWake(), 0);  // a held arrow tilts the device
  in.injectKey(SDLK_LEFT, false);
  frame();
  EXPECT_EQ(in.nextWake(), kNoWake);
  in.shake();
  frame();
  EXPECT_EQ(in.nextWake(), 0);
}
