// The sample scene's turning cube, built by its type name as content does.
#include <gtest/gtest.h>

#include "platform/Object.h"
#include "support/EngineTest.h"
#include "town/Spinner.h"

namespace {

TEST_F(EngineTest, SpinnerTurnsAtItsRateAndBobsAboutWhereItStarted) {
    LoadSceneText(R"({"objects": [{"name": "Cube", "position": [0, 1, 3], "components": [
        {"type": "Spinner", "fields": {"degreesPerSecond": [0, 90, 0], "bobHeight": 0.5, "bobPeriod": 2}}]}]})");
    auto* spinner = Object::FindObjectOfType<Spinner>();
    ASSERT_NE(spinner, nullptr) << "Spinner is not registered by name";
    Transform* t = spinner->transform();
    StepSeconds(0.5);  // a quarter of a bob: at the top
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), t->localRotation()), 45.0f, 1.0f);
    EXPECT_NEAR(t->localPosition().y, 1.5f, 0.02f);
    EXPECT_NEAR(t->localPosition().z, 3.0f, 1e-5f);
    StepSeconds(1.0);  // three quarters: at the bottom
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), t->localRotation()), 135.0f, 1.0f);
    EXPECT_NEAR(t->localPosition().y, 0.5f, 0.02f);
    EXPECT_FALSE(Logged("", LogLevel::Error));
}

}  // namespace
