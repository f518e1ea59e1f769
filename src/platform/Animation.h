// Animation: state-machine controllers (Animator) and the named-clip player (ClipPlayer).
// Neither moves bones: they keep the state, time and blend of each character and rifle,
// and the renderer's posers read them every frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/Reflect.h"

/// Type of an animator parameter.
enum class AnimatorParameterType { Float, Int, Bool, Trigger };
LONGSHOT_ENUM(AnimatorParameterType, Float, Int, Bool, Trigger)

/// How a transition condition tests its parameter.
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
LONGSHOT_ENUM(AnimatorConditionMode, If, IfNot, Greater, Less, Equals, NotEqual)

/// One parameter of a controller with its default value.
struct AnimatorParameter {
    std::string name;                                          ///< name used by SetBool/SetTrigger/...
    AnimatorParameterType type = AnimatorParameterType::Bool;  ///< value type
    float defaultFloat = 0;                                    ///< default of a Float
    int defaultInt = 0;                                        ///< default of an Int
    bool defaultBool = false;                                  ///< default of a Bool or Trigger
};

/// One condition of a transition.
struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;  ///< test
    int parameter = -1;                                      ///< index into the controller's parameters
    float threshold = 0;                                     ///< compared value for numeric modes
};

/// What the renderer's posers show while a state plays ("pose" of a state in the controller file).
/// A character poser shows Idle, Walk, Run, Shoot and Dead; a rifle poser Shoot, Bolt and Reload,
/// and rests for every other pose.
enum class AnimatorPose { Idle, Walk, Run, Shoot, Dead, Bolt, Reload };
LONGSHOT_ENUM(AnimatorPose, Idle, Walk, Run, Shoot, Dead, Bolt, Reload)

/// One state: a clip's length and how it plays.
struct AnimatorState {
    std::string name;             ///< state name (IsName compares it)
    float length = 1;             ///< clip length in seconds at speed 1 (always > 0)
    bool loop = false;            ///< the clip repeats
    float speed = 1;              ///< playback speed factor of the state
    int speedParameter = -1;      ///< numeric parameter multiplying speed, or -1
    AnimatorPose pose = AnimatorPose::Idle;  ///< what the posers show
};

/// A transition from one state (or from any state) to another.
struct AnimatorTransition {
    int from = -1;                               ///< source state index, -1 for "any state"
    int to = 0;                                  ///< destination state index
    std::vector<AnimatorCondition> conditions;   ///< all must hold
    bool hasExitTime = false;                    ///< also waits for the source's normalised time
    float exitTime = 1;                          ///< normalised time of the source that allows it
    float duration = 0;                          ///< cross-fade length in seconds
    bool canTransitionToSelf = false;            ///< any-state transition may restart its own destination
};

/// A state machine asset loaded from content/animators/*.json (asset kind "animator").
class AnimatorController {
public:
    std::string name;                              ///< file path or given name
    std::vector<AnimatorParameter> parameters;     ///< parameters in file order
    std::vector<AnimatorState> states;             ///< states in file order
    std::vector<AnimatorTransition> transitions;   ///< any-state transitions first, then per state in file order
    int defaultState = 0;                          ///< state entered at start

    /// Index of a state by name, or -1.
    int FindState(std::string_view stateName) const;
    /// Index of a parameter by name, or -1.
    int FindParameter(std::string_view paramName) const;
    /// Builds a controller from its JSON text; null with error set when it is malformed.
    static std::shared_ptr<const AnimatorController> Parse(std::string_view jsonText, const std::string& name,
                                                           std::string& error);
    /// Loads content/<path> through the asset cache; null (error logged) when missing or malformed.
    static std::shared_ptr<const AnimatorController> Load(std::string_view path);
};
/// Animator controller fields are assets of kind "animator".
template <>
struct AssetTraits<const AnimatorController> {
    static constexpr const char* kind = "animator";  ///< asset kind tag
};
/// Mutable pointers name the same asset kind.
template <>
struct AssetTraits<AnimatorController> {
    static constexpr const char* kind = "animator";  ///< asset kind tag
};

/// A snapshot of one state as it plays.
struct AnimatorStateInfo {
    std::string name;            ///< state name (empty when the animator has no controller)
    float normalizedTime = 0;    ///< loops played: 1.5 is halfway through the second loop (keeps growing)
    float length = 0;            ///< clip length in seconds
    bool loop = false;           ///< the clip repeats
    float speed = 0;             ///< effective speed of the state (state speed x multiplier parameter)
    AnimatorPose pose = AnimatorPose::Idle;  ///< what the posers show for the state
    /// True when the state has this name.
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

/// What a poser reads of a playing state: the state info's pose and normalised time alone.
struct AnimatorPoseTime {
    AnimatorPose pose = AnimatorPose::Idle;  ///< what the posers show for the state
    float normalizedTime = 0;                 ///< loops played (keeps growing)
};

/// A cross-fade in progress.
struct AnimatorTransitionInfo {
    float duration = 0;        ///< fade length in seconds
    float normalizedTime = 0;  ///< fade progress 0..1: the weight of the next state
};

/// A starting value for a parameter, set in the scene or prefab (bools and triggers take value != 0).
struct AnimatorParameterValue {
    std::string name;  ///< parameter name
    float value = 0;   ///< value
    /// Reflects the record.
    static void Reflect(Reflector<AnimatorParameterValue>& r);
};

class AnimatorStateMachine;

/// Plays an AnimatorController: parameters, current state and transitions of layer 0.
class Animator : public Behaviour {
public:
    Animator();
    ~Animator() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<Animator>& r);

    std::shared_ptr<const AnimatorController> controller;  ///< the state machine asset
    float speed = 1;                                       ///< playback speed of the whole animator
    std::vector<AnimatorParameterValue> initialParameters; ///< values applied over the defaults at start

    /// Sets a bool (or trigger) parameter.
    void SetBool(std::string_view name, bool value);
    /// Sets an int (or float) parameter.
    void SetInteger(std::string_view name, int value);
    /// Sets a float (or int) parameter.
    void SetFloat(std::string_view name, float value);
    /// Sets a trigger: it stays set until a transition uses it or ResetTrigger.
    void SetTrigger(std::string_view name);
    /// Clears a trigger.
    void ResetTrigger(std::string_view name);
    /// Value of a bool or trigger parameter (false when unknown).
    bool GetBool(std::string_view name) const;
    /// Value of an int parameter (0 when unknown).
    int GetInteger(std::string_view name) const;
    /// Value of a float parameter (0 when unknown).
    float GetFloat(std::string_view name) const;
    /// True when the controller has this parameter.
    bool HasParameter(std::string_view name) const;

    /// Layer 0's current state (the source state while a cross-fade runs).
    AnimatorStateInfo GetCurrentStateInfo(int layer = 0) const;
    /// The state being faded in, or an empty info when no transition runs.
    AnimatorStateInfo GetNextStateInfo(int layer = 0) const;
    /// Pose and normalised time of GetCurrentStateInfo, without copying the state's name.
    AnimatorPoseTime currentPoseTime() const;
    /// Pose and normalised time of GetNextStateInfo, without copying the state's name.
    AnimatorPoseTime nextPoseTime() const;
    /// True while a cross-fade runs.
    bool IsInTransition(int layer = 0) const;
    /// The running cross-fade, or zeros when none.
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer = 0) const;
    /// Weight of the next state in the running cross-fade (0 when none).
    float blendWeight() const;
    /// Jumps to a state by name at a normalised time (error logged for an unknown state).
    void Play(std::string_view stateName, float normalizedTime = 0);
    /// Cross-fades to a state by name over duration seconds.
    void CrossFade(std::string_view stateName, float duration);
    /// Back to the default state with default parameters.
    void Rebind();

    /// Advances by dt seconds of game time (called by the animation system).
    void Advance(float dt);
    /// The engine-side state machine (created on first use).
    AnimatorStateMachine& machine() const;

private:
    void Warn(std::string_view call, std::string_view param, bool typeMismatch) const;
    mutable std::unique_ptr<AnimatorStateMachine> machine_;
};

/// One named clip of a ClipPlayer.
struct AnimationClipInfo {
    std::string name;   ///< clip name
    float length = 1;   ///< seconds at speed 1
    bool loop = false;  ///< repeats until stopped
    float speed = 1;    ///< playback speed factor
    /// Reflects the record.
    static void Reflect(Reflector<AnimationClipInfo>& r);
};

class ClipMixer;

/// Plays named clips with cross-fades and a queue (the clip-animation player).
class ClipPlayer : public Behaviour {
public:
    ClipPlayer();
    ~ClipPlayer() override;
    /// Reflects the designer fields.
    static void Reflect(Reflector<ClipPlayer>& r);

    std::vector<AnimationClipInfo> clips;  ///< the clips this player knows
    std::string clip;                      ///< default clip: what Play() plays
    bool playAutomatically = true;         ///< plays the default clip when enabled

    /// Plays the default clip.
    void Play();
    /// Plays a clip at once (no fade), stopping the others; false when the clip is unknown.
    bool Play(std::string_view name);
    /// Fades a clip in over fade seconds; stopAll fades the others out and stops them.
    void CrossFade(std::string_view name, float fade = 0.3f, bool stopAll = true);
    /// Plays a clip once everything playing now has ended (at once when nothing plays).
    void PlayQueued(std::string_view name);
    /// Stops every clip and empties the queue.
    void Stop();
    /// Stops one clip.
    void Stop(std::string_view name);
    /// True while the clip plays.
    bool IsPlaying(std::string_view name) const;
    /// True while any clip plays.
    bool isPlaying() const;
    /// Normalised time of a clip (grows past 1 for looping clips; 0 when unknown).
    float GetNormalizedTime(std::string_view name) const;
    /// Sets a clip's normalised time.
    void SetNormalizedTime(std::string_view name, float t);
    /// Blend weight of a clip, 0..1.
    float GetWeight(std::string_view name) const;
    /// The clip record by name, or null.
    const AnimationClipInfo* GetClip(std::string_view name) const;
    /// Number of queued clips.
    size_t queuedCount() const;

    /// Plays the default clip when playAutomatically.
    void OnEnable() override;
    /// Advances by dt seconds of game time (called by the animation system).
    void Advance(float dt);
    /// The engine-side mixer.
    ClipMixer& mixer() const;

private:
    mutable std::unique_ptr<ClipMixer> mixer_;
};
