// What the game sees of drawing: cameras, the sun, mesh renderers with materials, tracers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

/// How a camera prepares its viewport before drawing.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, DepthOnly = 3, Nothing = 4 };
LONGSHOT_ENUM(CameraClearFlags, Skybox, SolidColor, DepthOnly, Nothing)

/// A perspective view of the scene drawn into a part of the screen.
class Camera : public Behaviour {
public:
    float fieldOfView = 60;                ///< vertical field of view in degrees (clamped to 1..179 when drawn)
    float nearClipPlane = 0.3f;            ///< distance of the near plane
    float farClipPlane = 1000;             ///< distance of the far plane
    float depth = 0;                       ///< drawing order: lower depth draws first
    int cullingMask = -1;                  ///< layers drawn (bit per layer; -1 all)
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;  ///< what is cleared first
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};          ///< clear colour for SolidColor
    Rect rect{0, 0, 1, 1};                 ///< viewport in normalised screen coordinates

    ~Camera() override;
    /// The camera tagged "MainCamera" that is enabled and active, else the first enabled one; null when none.
    static Camera* main();
    /// Every enabled camera on an active object, in no particular order.
    static const std::vector<Camera*>& allCameras();

    /// Viewport in pixels (origin lower left).
    Rect pixelRect() const;
    /// Viewport width over height.
    float aspect() const;
    /// World-to-camera matrix (camera looks along +Z).
    Matrix4x4 worldToCameraMatrix() const;
    /// Projection to GL clip space.
    Matrix4x4 projectionMatrix() const;
    /// Ray from the camera through a screen pixel (origin on the near plane).
    Ray ScreenPointToRay(Vector2 pixel) const;
    /// Ray through a viewport point ((0,0) lower left, (1,1) upper right).
    Ray ViewportPointToRay(Vector2 viewport) const;
    /// Screen pixel of a world point; z is its distance in front of the camera (negative behind).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// Viewport point of a world point; z as for WorldToScreenPoint.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    /// World point at pixel (x, y) and distance z in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    /// World point at viewport (x, y) and distance z in front of the camera.
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;

    /// Registers the designer fields.
    static void Reflect(Reflector<Camera>& r);
    /// Joins the list of drawing cameras.
    void OnEnable() override;
    /// Leaves the list of drawing cameras.
    void OnDisable() override;
};

/// Kinds of light.
enum class LightType { Directional = 0 };
LONGSHOT_ENUM(LightType, Directional)

/// A light; the town has one directional sun shining along its object's forward axis.
class Light : public Behaviour {
public:
    LightType type = LightType::Directional;  ///< kind of light
    Color color{1.0f, 0.96f, 0.88f, 1};       ///< light colour
    float intensity = 1.0f;                   ///< brightness factor
    bool shadows = true;                      ///< casts shadows
    float shadowStrength = 0.75f;             ///< 0: shadows invisible, 1: only ambient light in shadow

    ~Light() override;
    /// The brightest enabled directional light, or null.
    static Light* sun();
    /// Registers the designer fields.
    static void Reflect(Reflector<Light>& r);
    /// Joins the list of lights.
    void OnEnable() override;
    /// Leaves the list of lights.
    void OnDisable() override;
};

/// Procedural surface patterns, so that skins and town surfaces need no texture files.
enum class MaterialPattern { Plain, Camouflage, Stripes, Digital, Metal, Wood, Brick, Glass, Asphalt, Checker, Grass, Noise };
LONGSHOT_ENUM(MaterialPattern, Plain, Camouflage, Stripes, Digital, Metal, Wood, Brick, Glass, Asphalt, Checker, Grass, Noise)

/// A surface look: colours, a procedural pattern and its parameters. Asset kind "material".
struct Material {
    std::string name;                          ///< for logs ("brick_red")
    MaterialPattern pattern = MaterialPattern::Plain;  ///< procedural pattern
    Color color = Color::white();              ///< main colour (alpha below 1 draws it transparent)
    Color secondColor{0.2f, 0.2f, 0.2f, 1};    ///< the pattern's other colour
    float scale = 1;                           ///< pattern repeats per unit of object size
    float roughness = 0.7f;                    ///< 0 glossy .. 1 matte
    Color emission = Color::black();           ///< light the surface gives off, added after lighting
    bool doubleSided = false;                  ///< draw back faces too (leaves, signs)
    bool unlit = false;                        ///< ignore lights and shadows (sky props, markers)

    /// True when it must be drawn after the opaque surfaces.
    bool transparent() const { return color.a < 0.999f || pattern == MaterialPattern::Glass; }
    /// A plain material of one colour.
    static std::shared_ptr<const Material> Solid(Color c, std::string name = "solid");
    /// Builds from a JSON text or object (see docs/render.md); null with error set when malformed.
    static std::shared_ptr<const Material> FromJson(const std::string& jsonText, std::string& error);
};
/// Materials are assets of kind "material": an inline object or a path under content/materials/.
template <>
struct AssetTraits<const Material> {
    static constexpr const char* kind = "material";
};

/// Draws a mesh with materials at its object's transform.
class MeshRenderer : public Behaviour {
public:
    std::shared_ptr<const Mesh> mesh;                          ///< what is drawn (asset kind "mesh")
    std::vector<std::shared_ptr<const Material>> materials;    ///< material slots; slot 0 paints the mesh
    bool castShadows = true;                                   ///< drawn into the sun's shadow map
    bool receiveShadows = true;                                ///< darkened by shadows

    ~MeshRenderer() override;
    /// The first material slot, or null.
    std::shared_ptr<const Material> material() const { return materials.empty() ? nullptr : materials[0]; }
    /// Puts a material into the first slot (adding the slot when there is none).
    void SetMaterial(std::shared_ptr<const Material> m);
    /// World-space box around the drawn mesh.
    Bounds worldBounds() const;
    /// Every enabled renderer on an active object.
    static const std::vector<MeshRenderer*>& all();

    /// Registers the designer fields.
    static void Reflect(Reflector<MeshRenderer>& r);
    /// Joins the drawing list.
    void OnEnable() override;
    /// Leaves the drawing list.
    void OnDisable() override;

private:
    friend class RenderInternals;
    int32_t listIndex_ = -1;
};

/// A glowing streak behind a moving object (a flying bullet), stretched along its motion.
class Tracer : public Behaviour {
public:
    Color color{1.0f, 0.85f, 0.45f, 0.9f};  ///< colour at the head; fades to clear at the tail
    float width = 0.04f;                    ///< width in world units
    float length = 6.0f;                    ///< longest streak in world units
    float minDistance = 0.01f;              ///< motion per frame below which the streak fades out

    ~Tracer() override;
    /// World position of the streak's tail (equals the head when nothing moved yet).
    Vector3 tail() const { return tail_; }
    /// World position of the streak's head.
    Vector3 head() const { return head_; }
    /// Every enabled tracer on an active object.
    static const std::vector<Tracer*>& all();

    /// Registers the designer fields.
    static void Reflect(Reflector<Tracer>& r);
    /// Starts the streak at the current position.
    void OnEnable() override;
    /// Leaves the drawing list.
    void OnDisable() override;
    /// Follows the object after everything has moved this frame.
    void LateUpdate() override;

private:
    Vector3 head_, tail_;
    bool moved_ = false;
};
