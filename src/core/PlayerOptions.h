// The player's comfort and accessibility options, kept in the preferences: how hold-breath
// answers a tap, the hand the mission controls are laid out for, how much the camera moves,
// the size of the screens' texts and the look of the target markers. Every screen and rig
// reads them from here when it needs them, so a change in either settings panel reaches what
// is on screen without a restart.
#pragma once

/// One reading of the options. Load reads the preferences; Save writes every option back.
struct PlayerOptions {
    bool breathToggle = false;   ///< a tap holds the breath until the next tap (else: while pressed)
    bool leftHanded = false;     ///< the mission controls are mirrored left to right
    bool reducedMotion = false;  ///< no camera bob, a gentler recoil kick, shorter slow motion
    int textSize = 0;            ///< text size step, 0 .. kTextSizeSteps - 1
    bool safeMarkers = false;    ///< target markers in blue and yellow rather than red and orange

    /// Text size steps the panels offer.
    static constexpr int kTextSizeSteps = 3;
    /// Font size factor of each step.
    static constexpr float kTextScales[kTextSizeSteps] = {1.0f, 1.15f, 1.3f};
    /// Share of the recoil lift and roll kick a shot gives with reduced motion.
    static constexpr float kGentleRecoil = 0.4f;
    /// How much faster game time runs through each slow-motion step with reduced motion.
    static constexpr float kSlowMotionPace = 2.5f;

    /// The options as the preferences hold them. A text size step outside the range reads as
    /// the nearest step, with one warning per stored value.
    static PlayerOptions Load();
    /// Writes every option into the preferences (the disk follows at the end of the frame).
    void Save() const;

    /// Font size factor of the text size step.
    float TextScale() const;
    /// Share of the camera bob: 1 as designed, 0 with reduced motion.
    float BobShare() const { return reducedMotion ? 0.0f : 1.0f; }
    /// Share of the recoil lift and roll kick.
    float RecoilShare() const { return reducedMotion ? kGentleRecoil : 1.0f; }
    /// A slow-motion time scale as the options want it: faster with reduced motion, never
    /// above normal time.
    float SlowMotionScale(float designed) const;

    bool operator==(const PlayerOptions&) const = default;
};
