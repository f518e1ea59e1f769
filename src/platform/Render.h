// What the game sees of drawing: cameras, the sun, mesh renderers with materials, tracers.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

class Animator;   ///< state machine the posers read (platform/Animation.h)
class Rigidbody;  ///< ragdoll bodies the humanoid poser yields to (platform/Physics.h)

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
    static constexpr const char* kind = "material";  ///< asset kind tag
};
/// Mutable pointers name the same asset kind.
template <>
struct AssetTraits<Material> {
    static constexpr const char* kind = "material";  ///< asset kind tag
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

    /// What the renderer keeps per renderer between frames, refreshed when the transform moves
    /// (engine side).
    struct DrawCache {
        uint32_t version = UINT32_MAX;   ///< transform version the matrices were made at
        uint64_t epoch = 0;              ///< renderer cache generation the handles belong to
        std::shared_ptr<const void> mesh;      ///< mesh the handles belong to (held, so its address stays its own)
        std::shared_ptr<const void> material;  ///< material the batch id belongs to (held likewise)
        void* gpuMesh = nullptr;         ///< the uploaded mesh
        uint32_t materialId = 0;         ///< batch id of the material's look
        float instance[28] = {};         ///< model and normal matrix columns
        Vector3 center, extents;         ///< world bounds
    };

private:
    friend class RenderInternals;
    int32_t listIndex_ = -1;
    DrawCache cache_;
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

/// Poses a low-poly humanoid from the pose of its Animator's state (idle, walk, run, shoot, dead;
/// see AnimatorPose) by turning the limb pivots. Once a ragdoll body of the character is awake the physics owns the limbs
/// and the poser lets go of them for good.
class HumanoidPoser : public Behaviour {
public:
    Ref<Animator> animator;       ///< state source; empty: the Animator on this object or a parent
    Ref<Transform> hips;          ///< body root, raised and lowered, tipped over on death
    Ref<Transform> spine;         ///< chest pivot (leans and breathes)
    Ref<Transform> head;          ///< head pivot
    Ref<Transform> leftArm;       ///< left shoulder pivot
    Ref<Transform> rightArm;      ///< right shoulder pivot
    Ref<Transform> leftForearm;   ///< left elbow pivot (optional)
    Ref<Transform> rightForearm;  ///< right elbow pivot (optional)
    Ref<Transform> leftLeg;       ///< left hip joint pivot
    Ref<Transform> rightLeg;      ///< right hip joint pivot
    Ref<Transform> leftShin;      ///< left knee pivot (optional)
    Ref<Transform> rightShin;     ///< right knee pivot (optional)
    float stride = 28;            ///< leg swing of a walk, degrees each way (a run swings more)
    float armSwing = 22;          ///< arm swing of a walk, degrees each way
    float bob = 0.04f;            ///< up and down of the hips per step, units

    /// True once an awake ragdoll body has taken the limbs over.
    bool releasedToPhysics() const { return released_; }

    /// Registers the designer fields.
    static void Reflect(Reflector<HumanoidPoser>& r);
    /// Records the rest pose and finds the animator and ragdoll bodies.
    void Start() override;
    /// Poses the limbs after animation has advanced.
    void LateUpdate() override;

private:
    static constexpr int kPivots = 11;
    Transform* Pivot(int i) const;
    Quaternion rest_[kPivots];
    // The turn each pivot was last given and the Euler offsets it came from: an offset that
    // holds from frame to frame (a bent elbow, a still leg) is not turned into a rotation again.
    Quaternion turn_[kPivots];
    Vector3 turnEuler_[kPivots];
    Vector3 hipsRest_;
    std::vector<Ref<Rigidbody>> bodies_;
    bool started_ = false;
    bool released_ = false;
    float deadTime_ = -1;  // seconds since the animator was switched off, -1 while alive
};

/// Moves the parts of a rifle model from the pose of its Animator's state: recoil kick (shoot),
/// the bolt handle worked back and forth (bolt), the magazine taken out and put back (reload),
/// by the state's normalised time. Put it on a child of the object the rifle script sways.
class RiflePoser : public Behaviour {
public:
    Ref<Animator> animator;      ///< state source; empty: the Animator on this object or a parent
    Ref<Transform> model;        ///< what kicks (empty: this object)
    Ref<Transform> bolt;         ///< bolt handle (optional)
    Ref<Transform> magazine;     ///< magazine (optional)
    float kickDistance = 0.06f;  ///< recoil travel backward, units
    float kickAngle = 7;         ///< recoil muzzle rise, degrees
    float boltTravel = 0.07f;    ///< bolt pull, units backward
    float boltLift = 60;         ///< bolt handle turn before the pull, degrees
    float magazineDrop = 0.18f;  ///< magazine travel down, units
    float reloadTilt = 18;       ///< roll of the rifle while reloading, degrees

    /// Registers the designer fields.
    static void Reflect(Reflector<RiflePoser>& r);
    /// Records the rest positions.
    void Start() override;
    /// Moves the parts after animation has advanced.
    void LateUpdate() override;

private:
    Transform* Model() const;
    Vector3 modelPos_, boltPos_, magPos_;
    Quaternion modelRot_, boltRot_, magRot_;
    bool started_ = false;
};
