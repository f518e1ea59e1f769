// The house ad mediator: it serves the game's own promotion cards instead of a network's
// ads. What each sequence id shows, how often a request is filled, how long a rewarded
// video runs and the more-games address come from content/ads.json. This class is the
// state and the clock; AdOverlay draws it.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Services.h"

/// Kinds of ad the mediator serves.
enum class AdKind { Interstitial, RewardedVideo, Banner, Native, Icon };

/// Name of an ad kind as used in ads.json ("interstitial", "rewarded", "banner", "native", "icon").
const char* AdKindName(AdKind kind);

/// One promotion card from ads.json.
struct AdCard {
    std::string name;                        ///< key in ads.json "cards"
    std::string title;                       ///< headline
    std::string body;                        ///< line under the headline
    std::string url;                         ///< opened when the card is clicked (may be empty)
    Color background = Color(0.10f, 0.14f, 0.22f, 0.96f);  ///< card colour
    Color accent = Color(0.95f, 0.75f, 0.25f, 1.0f);       ///< headline and button colour
};

/// What the overlay writes on its own controls (ads.json "texts"; a missing key keeps its default).
struct AdTexts {
    std::string badge = "Ad";                               ///< corner label of every card
    std::string action = "Learn more";                      ///< link button of an interstitial with an address
    std::string close = "X";                                ///< close button of a full-screen ad
    std::string rewardCountdown = "Reward in {seconds} s";  ///< countdown of a rewarded video
    /// The countdown for this many whole seconds left ({seconds} replaced).
    std::string Countdown(int seconds) const;
};

/// The mediator's settings, read from ads.json.
struct AdConfig {
    std::string moreGamesUrl;                            ///< more-games page
    double rewardedVideoSeconds = 5.0;                   ///< length of a rewarded video, real time
    double rewardedLoadSeconds = 0.5;                    ///< time a load request takes, real time
    double interstitialCloseAfterSeconds = 5.0;          ///< an unattended interstitial closes itself (0: never)
    std::map<std::string, double> fill;                  ///< kind name -> share of requests served, 0..1
    std::map<std::string, AdCard> cards;                 ///< cards by name
    std::map<int, std::map<std::string, std::string>> sequences;  ///< id -> kind name -> card name
    std::map<std::string, std::string> defaults;         ///< kind name -> card name for unlisted ids
    AdTexts texts;                                       ///< the overlay's own words
    /// Reads the settings; faults are appended to errors and the entry is skipped.
    static AdConfig FromJSON(const nlohmann::json& j, std::vector<std::string>& errors);
    /// Built-in settings used when ads.json is missing: one card, everything filled.
    static AdConfig Fallback();
};

/// The full-screen ad on display.
struct ShownFullScreenAd {
    AdKind kind = AdKind::Interstitial;  ///< Interstitial or RewardedVideo
    int id = 0;                          ///< sequence id
    AdCard card;                         ///< what it shows
    double shownAt = 0;                  ///< real time it appeared
    double duration = 0;                 ///< rewarded: video length; interstitial: auto-close time (0 none)
};

/// A native or icon ad placed over a UI object.
struct PlacedAd {
    AdKind kind = AdKind::Native;  ///< Native or Icon
    int id = 0;                    ///< sequence id
    Ref<GameObject> target;        ///< panel or object it covers
    AdCard card;                   ///< what it shows
};

/// The house implementation of AdMediator.
class LocalAdMediator : public AdMediator {
public:
    /// A mediator with these settings; now() supplies real time in seconds.
    LocalAdMediator(AdConfig config, std::function<double()> now);

    void Initialize(AdConsent userConsent) override;
    void ShowInterstitial(int id) override;
    void ShowRewardedVideo(int id) override;
    void LoadRewardedVideo(int id) override;
    bool IsRewardedVideoAvailable(int id) override;
    void ShowBanner(int id) override;
    void HideBanner() override;
    void ShowNativeAd(GameObject* panel, int id) override;
    void HideNativeAd(int id) override;
    void ShowIconAd(GameObject* target, int id) override;
    void DestroyIconAd(GameObject* target, int id) override;
    std::string MoreGamesURL() override;

    /// Advances the clock: ends a rewarded video that has run its length (raising the
    /// completed event once) and closes an interstitial that has waited long enough.
    void Tick();
    /// The player closes the full-screen ad; a rewarded video closed early pays nothing.
    void CloseFullScreen();
    /// The player clicks the card of the full-screen ad: its address is opened.
    void ClickFullScreen();
    /// Seconds left of the rewarded video on display (0 when none).
    double RewardedSecondsLeft() const;

    /// True once Initialize ran.
    bool initialized() const { return initialized_; }
    /// The consent passed to the last Initialize (Unknown before the first).
    AdConsent userConsent() const { return userConsent_; }
    /// Called with the consent each time Initialize runs, so the run can keep a record of
    /// what the service was told (the house services write it to analytics.jsonl).
    void OnInitialized(std::function<void(AdConsent)> observer) { onInitialized_ = std::move(observer); }
    /// The full-screen ad on display, if any.
    const std::optional<ShownFullScreenAd>& fullScreen() const { return fullScreen_; }
    /// The banner on display, if any (its id and card).
    const std::optional<std::pair<int, AdCard>>& banner() const { return banner_; }
    /// Native and icon ads on display whose target still exists.
    const std::vector<PlacedAd>& placed() const { return placed_; }
    /// Bumped on every visible change, so a view can rebuild only when needed.
    uint64_t version() const { return version_; }
    /// Rewarded videos completed so far.
    int completedVideos() const { return completedVideos_; }
    /// The settings it serves from.
    const AdConfig& config() const { return config_; }

private:
    bool Filled(AdKind kind);
    AdCard CardFor(AdKind kind, int id) const;
    void Changed() { ++version_; }
    void DropVanishedTargets();

    AdConfig config_;
    std::function<double()> now_;
    bool initialized_ = false;
    AdConsent userConsent_ = AdConsent::Unknown;
    std::function<void(AdConsent)> onInitialized_;
    std::map<AdKind, uint64_t> requests_;      // per kind, for the deterministic fill
    std::map<int, double> rewardedReadyAt_;    // loaded rewarded videos: id -> real time ready
    std::optional<ShownFullScreenAd> fullScreen_;
    std::optional<std::pair<int, AdCard>> banner_;
    std::vector<PlacedAd> placed_;
    uint64_t version_ = 0;
    int completedVideos_ = 0;
};
