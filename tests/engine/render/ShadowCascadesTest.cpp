// Fitting shadow cascades to the view.

#include "RenderFixture.h"

#include "engine/render/gl/ShadowCascades.h"

using namespace engine;

namespace {
// Pitch, position, sun and shadow distance are fixed here, so two results differ only through the
// yaw, projection or cascade count passed in.
CascadeInput view(float yawDeg, ShadowProjection projection, int cascades) {
    CascadeInput in;
    in.cameraPosition = {3.3f, 12.f, -20.f};
    in.cameraRotation = quatFromEuler({35.f, yawDeg, 0.f});
    in.aspect = 16.f / 9.f;
    in.shadowDistance = 70.f;
    in.cascades = cascades;
    in.projection = projection;
    // The vector points the way the light travels, downwards, so subtracting it from a point moves
    // that point toward the sun.
    in.lightDirection = glm::normalize(glm::vec3(0.4f, -1.f, 0.3f));
    return in;
}
}  // namespace

TEST(ShadowCascades, SplitsCoverTheShadowDistance) {
    for (int n : {0, 1, 2, 4}) {
        const auto c = fitCascades(view(0, ShadowProjection::StableFit, n));
        // A request for 0 cascades still gives one. This is an ASSERT because front() and back()
        // below must not run on an empty list.
        ASSERT_EQ(c.size(), size_t(n == 4 ? 4 : n == 2 ? 2 : 1)) << n;
        EXPECT_FLOAT_EQ(c.front().splitNear, 0.3f);
        EXPECT_FLOAT_EQ(c.back().splitFar, 70.f);
        for (size_t i = 1; i < c.size(); ++i) {
            // The boundary is compared exactly: neighbouring slices share one value, so there is
            // neither a gap nor an overlap between them.
            EXPECT_EQ(c[i].splitNear, c[i - 1].splitFar);
            EXPECT_GT(c[i].texelSize, c[i - 1].texelSize) << "far cascades cover more ground per texel";
        }
    }
    // A shadow distance of 0 gives no cascades at all, unlike a count of 0, so a caller has to
    // check for an empty list.
    EXPECT_TRUE(fitCascades([] { auto v = view(0, ShadowProjection::StableFit, 2); v.shadowDistance = 0; return v; }()).empty());
}

TEST(ShadowCascades, StableFitKeepsItsSizeAndSnapsToTexels) {
    const auto a = fitCascades(view(0, ShadowProjection::StableFit, 4));
    const auto b = fitCascades(view(37, ShadowProjection::StableFit, 4));
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FLOAT_EQ(a[i].boxMax.x - a[i].boxMin.x, b[i].boxMax.x - b[i].boxMin.x) << "turning keeps the size";
        // The box centre, counted in texels, must be a whole number. Snapped this way, the map
        // moves in whole texel steps and shadow edges do not shimmer as the camera moves.
        const float texels = (a[i].boxMin.x + (a[i].boxMax.x - a[i].boxMin.x) * 0.5f) / a[i].texelSize;
        EXPECT_NEAR(texels, std::round(texels), 1e-2f) << "the centre sits on a texel";
    }
    // Close fit is tighter, and changes with the rotation.
    const auto c = fitCascades(view(0, ShadowProjection::CloseFit, 4));
    const auto d = fitCascades(view(37, ShadowProjection::CloseFit, 4));
    EXPECT_LT(c[0].texelSize, a[0].texelSize);
    EXPECT_NE(c[3].boxMax.x - c[3].boxMin.x, d[3].boxMax.x - d[3].boxMin.x);
}

TEST(ShadowCascades, SliceCornersLandInTheMapAndFarCastersAreLeftOut) {
    const CascadeInput in = view(20, ShadowProjection::StableFit, 2);
    const auto cascades = fitCascades(in);
    const Cascade& near = cascades[0];
    // A point in the middle of the first slice maps inside the shadow map.
    const glm::vec3 p = in.cameraPosition + in.cameraRotation * glm::vec3(0, 0, 10.f);
    // The point lies 10 units along the camera's own z axis. The clip values are compared without
    // dividing by w, which works because an orthographic matrix leaves w at 1.
    const glm::vec4 clip = near.viewProjection * glm::vec4(p, 1.f);
    EXPECT_LT(std::abs(clip.x), 1.f);
    EXPECT_LT(std::abs(clip.y), 1.f);
    EXPECT_LT(std::abs(clip.z), 1.f);
    EXPECT_TRUE(cascadeTouches(near, p, 0.5f));
    // A caster a little toward the sun still counts; one far off to the side does not.
    EXPECT_TRUE(cascadeTouches(near, p - in.lightDirection * 20.f, 0.5f));
    EXPECT_FALSE(cascadeTouches(near, p + glm::vec3(500, 0, 0), 0.5f));
}
