/*
 * Reads the ad settings from JSON and keeps track of which ads are on display. Parsing collects
 * faults in a list and carries on with defaults, so one bad entry does not lose the rest. A show
 * request passes through the fill count, picks a card by sequence id and kind, stores the result
 * and raises the version that tells a view to redraw. Tick has to be called regularly: it ends
 * full-screen ads by the injected clock and drops placed ads whose object has gone. At most one
 * full-screen ad exists at a time, and interstitials and rewarded videos share that slot.
 */
#include "engine/services/LocalAdMediator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Application.h"
#include "platform/Debug.h"

namespace {
constexpr AdKind kAllKinds[] = {AdKind::Interstitial, AdKind::RewardedVideo, AdKind::Banner, AdKind::Native,
                                AdKind::Icon};
// Key that stands for every kind in a placement; CardFor tries it after the kind's own name.
constexpr const char* kAnyKind = "*";

// Accepts "#rrggbb" and "#rrggbbaa". "#ff8000" gives red 1, green 128/255 (about 0.5) and blue 0.
// The result is written to out only after all channels have parsed, so on failure the caller's
// colour is untouched.
bool ParseHexColor(const std::string& text, Color& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    auto channel = [&](size_t at, float& c) {
        char* end = nullptr;
        std::string part = text.substr(at, 2);
        long v = std::strtol(part.c_str(), &end, 16);
        // strtol stops at the first character it cannot read, so the end must lie past both
        // digits: "1g" stops after one and is refused.
        if (end != part.c_str() + 2) return false;
        c = (float)v / 255.0f;
        return true;
    };
    Color c;
    if (!channel(1, c.r) || !channel(3, c.g) || !channel(5, c.b)) return false;
    if (text.size() == 9 && !channel(7, c.a)) return false;
    out = c;
    return true;
}

bool ParseColor(const nlohmann::json& j, Color& out) {
    if (j.is_string()) return ParseHexColor(j.get<std::string>(), out);
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha starts at 1, so a three-number array gives an opaque colour. Array values are used
        // as they are, unlike hex channels, which are divided by 255.
        float v[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return false;
            v[i] = j[i].get<float>();
        }
        out = Color(v[0], v[1], v[2], v[3]);
        return true;
    }
    return false;
}

bool KnownKind(const std::string& name) {
    // The wildcard counts as known here because placements allow it; the "fill" settings do not,
    // and reject it separately.
    if (name == kAnyKind) return true;
    for (AdKind k : kAllKinds)
        if (name == AdKindName(k)) return true;
    return false;
}

// A placement is either one card name for every kind or an object kind -> card name.
bool ReadPlacement(const nlohmann::json& j, const std::string& where, std::map<std::string, std::string>& out,
                   std::vector<std::string>& errors) {
    if (j.is_string()) {
        // A bare card name is stored under the wildcard, so lookups handle both forms of placement
        // the same way.
        out[kAnyKind] = j.get<std::string>();
        return true;
    }
    if (!j.is_object()) {
        errors.push_back(where + ": expected a card name or an object of kind -> card name");
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        // A faulty entry is reported and left out, while the others in the same placement still
        // count.
        if (!KnownKind(it.key()) || !it->is_string()) {
            errors.push_back(where + "." + it.key() + ": expected a known ad kind with a card name");
            continue;
        }
        out[it.key()] = it->get<std::string>();
    }
    return true;
}

// Both bounds are allowed values. A number outside them is replaced by the fallback, not clamped:
// 5000 against a limit of 3600 gives the fallback and an error. A missing key gives the fallback
// silently.
double NumberOr(const nlohmann::json& j, const char* key, double fallback, double lo, double hi,
                std::vector<std::string>& errors) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi) {
        errors.push_back(std::string(key) + ": expected a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi));
        return fallback;
    }
    return it->get<double>();
}
std::string TextOr(const nlohmann::json& j, const char* key, const std::string& fallback, const std::string& where,
                   std::vector<std::string>& errors) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_string()) {
        errors.push_back(where + "." + key + ": expected a text");
        return fallback;
    }
    return it->get<std::string>();
}

constexpr const char* kSecondsMark = "{seconds}";

AdTexts ReadTexts(const nlohmann::json& j, std::vector<std::string>& errors) {
    AdTexts t;
    if (!j.is_object()) {
        errors.push_back("texts: expected an object of name -> text");
        return t;
    }
    // Pairs a JSON key with the member it fills, so one table drives both the reading and the
    // check for unknown keys. A new text needs an entry here, or it is reported as unknown.
    struct Entry {
        const char* key;
        std::string AdTexts::*text;
    };
    const Entry entries[] = {{"badge", &AdTexts::badge},
                             {"action", &AdTexts::action},
                             {"close", &AdTexts::close},
                             {"rewardCountdown", &AdTexts::rewardCountdown}};
    // The member still holds its built-in default at this point, and that is what serves as the
    // fallback.
    for (const Entry& e : entries) t.*e.text = TextOr(j, e.key, t.*e.text, "texts", errors);
    if (t.rewardCountdown.find(kSecondsMark) == std::string::npos) {
        errors.push_back(std::string("texts.rewardCountdown: must contain ") + kSecondsMark + " for the seconds left");
        // A countdown text without the mark would show no number, so the built-in wording is put
        // back.
        t.rewardCountdown = AdTexts().rewardCountdown;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const Entry& e : entries) known = known || it.key() == e.key;
        if (!known) errors.push_back("texts." + it.key() + ": unknown text (badge, action, close, rewardCountdown)");
    }
    return t;
}
}  // namespace

std::string AdTexts::Countdown(int seconds) const {
    std::string out = rewardCountdown;
    const std::string value = std::to_string(seconds);
    const size_t markLength = std::char_traits<char>::length(kSecondsMark);
    // Replaces each mark in turn and resumes the search after the inserted number. With 5, "Reward
    // in {seconds} s" becomes "Reward in 5 s".
    for (size_t at = out.find(kSecondsMark); at != std::string::npos; at = out.find(kSecondsMark, at + value.size()))
        out.replace(at, markLength, value);
    return out;
}

// These names are also the keys of the fill and placement maps, so changing one here changes which
// settings entries are found.
const char* AdKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial: return "interstitial";
        case AdKind::RewardedVideo: return "rewarded";
        case AdKind::Banner: return "banner";
        case AdKind::Native: return "native";
        case AdKind::Icon: return "icon";
    }
    return "?";
}

AdConfig AdConfig::FromJSON(const nlohmann::json& j, std::vector<std::string>& errors) {
    AdConfig c;
    if (!j.is_object()) {
        errors.push_back("the ad settings must be a JSON object");
        // Only a root that is not an object gives up on the settings altogether; later faults cost
        // just the entry concerned.
        return Fallback();
    }
    if (auto it = j.find("moreGamesUrl"); it != j.end()) {
        if (it->is_string())
            c.moreGamesUrl = it->get<std::string>();
        else
            errors.push_back("moreGamesUrl: expected a text");
    }
    c.rewardedVideoSeconds = NumberOr(j, "rewardedVideoSeconds", c.rewardedVideoSeconds, 0, 3600, errors);
    c.rewardedLoadSeconds = NumberOr(j, "rewardedLoadSeconds", c.rewardedLoadSeconds, 0, 3600, errors);
    c.interstitialCloseAfterSeconds =
        NumberOr(j, "interstitialCloseAfterSeconds", c.interstitialCloseAfterSeconds, 0, 3600, errors);
    // Each kind starts at a full share, so settings without a usable "fill" object serve every
    // request.
    for (AdKind k : kAllKinds) c.fill[AdKindName(k)] = 1.0;
    if (auto it = j.find("fill"); it != j.end()) {
        if (!it->is_object()) {
            errors.push_back("fill: expected an object of kind -> share");
        } else {
            for (AdKind k : kAllKinds)
                c.fill[AdKindName(k)] = NumberOr(*it, AdKindName(k), 1.0, 0.0, 1.0, errors);
            for (auto f = it->begin(); f != it->end(); ++f)
                if (!KnownKind(f.key()) || f.key() == kAnyKind) errors.push_back("fill." + f.key() + ": unknown ad kind");
        }
    }
    if (auto it = j.find("cards"); it != j.end() && it->is_object()) {
        for (auto e = it->begin(); e != it->end(); ++e) {
            const std::string where = "cards." + e.key();
            if (!e->is_object()) {
                errors.push_back(where + ": expected an object");
                continue;
            }
            AdCard card;
            card.name = e.key();
            // A card without a title shows its own key as the headline; a missing body or address
            // is simply empty.
            card.title = TextOr(*e, "title", e.key(), where, errors);
            card.body = TextOr(*e, "body", "", where, errors);
            card.url = TextOr(*e, "url", "", where, errors);
            // ParseColor leaves the colour alone when it fails, so the card keeps its default
            // background after the error is noted.
            if (e->contains("background") && !ParseColor((*e)["background"], card.background))
                errors.push_back(where + ".background: expected \"#rrggbb\" or [r,g,b,a]");
            if (e->contains("accent") && !ParseColor((*e)["accent"], card.accent))
                errors.push_back(where + ".accent: expected \"#rrggbb\" or [r,g,b,a]");
            c.cards[card.name] = card;
        }
    } else if (it != j.end()) {
        // Reached only when "cards" is present but is not an object. A missing key is no error, as
        // the built-in card fills in below.
        errors.push_back("cards: expected an object of name -> card");
    }
    if (auto it = j.find("texts"); it != j.end()) c.texts = ReadTexts(*it, errors);
    if (auto it = j.find("default"); it != j.end()) ReadPlacement(*it, "default", c.defaults, errors);
    if (auto it = j.find("sequences"); it != j.end()) {
        if (!it->is_object()) {
            errors.push_back("sequences: expected an object of sequence id -> placement");
        } else {
            for (auto e = it->begin(); e != it->end(); ++e) {
                char* end = nullptr;
                long id = std::strtol(e.key().c_str(), &end, 10);
                // The whole key must be a number, so "12a" is refused because parsing stops at the
                // "a". The range check comes before the cast to int below, so that the id keeps
                // its value.
                if (e.key().empty() || *end != '\0' || id < INT32_MIN || id > INT32_MAX) {
                    errors.push_back("sequences." + e.key() + ": the key must be a sequence id (an integer)");
                    continue;
                }
                // The map entry is created even if its placement turns out faulty. CardFor then
                // finds no name in it and moves on to the defaults.
                ReadPlacement(*e, "sequences." + e.key(), c.sequences[(int)id], errors);
            }
        }
    }
    // Every placement must name a card that exists; an unknown name falls back at show time.
    auto checkNames = [&](const std::map<std::string, std::string>& placement, const std::string& where) {
        // A name without a card is reported but kept in the placement; CardFor skips it when
        // looking up.
        for (const auto& [kind, name] : placement)
            if (!c.cards.count(name)) errors.push_back(where + ": unknown card \"" + name + "\"");
    };
    // Runs after cards and placements have both been read, so their order in the JSON does not
    // matter.
    checkNames(c.defaults, "default");
    for (const auto& [id, placement] : c.sequences) checkNames(placement, "sequences." + std::to_string(id));
    // Only the cards are borrowed, so other settings that were read stay in force. CardFor relies
    // on there being at least one card.
    if (c.cards.empty()) {
        AdConfig fallback = Fallback();
        c.cards = fallback.cards;
    }
    return c;
}

AdConfig AdConfig::Fallback() {
    AdConfig c;
    for (AdKind k : kAllKinds) c.fill[AdKindName(k)] = 1.0;
    AdCard card;
    card.name = "house";
    card.title = "Longshot";
    card.body = "Thanks for playing!";
    c.cards[card.name] = card;
    c.defaults[kAnyKind] = card.name;
    return c;
}

LocalAdMediator::LocalAdMediator(AdConfig config, std::function<double()> now)
    : config_(std::move(config)), now_(std::move(now)) {
    // Covers a config built without FromJSON: CardFor ends by taking the first card, which an
    // empty map does not have.
    if (config_.cards.empty()) config_.cards = AdConfig::Fallback().cards;
}

void LocalAdMediator::Initialize(AdConsent userConsent) {
    initialized_ = true;
    userConsent_ = userConsent;
    Debug::Log(std::string("Ad mediator: initialized with user consent ") + AdConsentName(userConsent));
    // Called last, so an observer that asks the mediator already sees it initialized with the new
    // consent.
    if (onInitialized_) onInitialized_(userConsent);
}

// Fill is deterministic rather than random: with a share of 0.5 every other request is
// served, starting with the first, so runs and tests repeat exactly.
bool LocalAdMediator::Filled(AdKind kind) {
    auto it = config_.fill.find(AdKindName(kind));
    double share = it == config_.fill.end() ? 1.0 : it->second;
    // Refused requests are counted too; the pattern depends on how many were made, not on how many
    // were served.
    uint64_t n = requests_[kind]++;
    // Serves a request when the rounded-up running total grows. At a share of 0.5 the totals after
    // requests one to three are 1, 1 and 2, so the first and third are served. A share of 0 never
    // grows and 1 grows each time. The small subtraction keeps a product a hair above a whole
    // number from being rounded up to the next.
    return std::ceil((double)(n + 1) * share - 1e-9) > std::ceil((double)n * share - 1e-9);
}

// Looks in the id's own placement first, then in the defaults, trying the exact kind before the
// wildcard in each. If id 7 lists only a banner card and an icon is asked for, the defaults
// decide. Returns a copy, so an ad on display holds its own card.
AdCard LocalAdMediator::CardFor(AdKind kind, int id) const {
    const std::string kindName = AdKindName(kind);
    auto pick = [&](const std::map<std::string, std::string>& placement) -> const AdCard* {
        for (const std::string& key : {kindName, std::string(kAnyKind)}) {
            auto p = placement.find(key);
            if (p == placement.end()) continue;
            auto card = config_.cards.find(p->second);
            if (card != config_.cards.end()) return &card->second;
        }
        return nullptr;
    };
    if (auto seq = config_.sequences.find(id); seq != config_.sequences.end())
        if (const AdCard* card = pick(seq->second)) return *card;
    if (const AdCard* card = pick(config_.defaults)) return *card;
    // Last resort when no placement names an existing card: the first card in name order.
    return config_.cards.begin()->second;
}

void LocalAdMediator::ShowInterstitial(int id) {
    // Checked before Filled, so a request skipped because the slot is taken does not use up a turn
    // in the fill count.
    if (fullScreen_) {
        Debug::Log("Ad mediator: a full-screen ad is on display, interstitial " + std::to_string(id) + " skipped");
        return;
    }
    if (!Filled(AdKind::Interstitial)) {
        Debug::Log("Ad mediator: no interstitial to show for sequence " + std::to_string(id));
        return;
    }
    fullScreen_ = ShownFullScreenAd{AdKind::Interstitial, id, CardFor(AdKind::Interstitial, id), now_(),
                                    config_.interstitialCloseAfterSeconds};
    Changed();
}

void LocalAdMediator::LoadRewardedVideo(int id) {
    // A repeated load for the same id neither restarts the wait nor counts as another request.
    if (rewardedReadyAt_.count(id)) return;
    // An unfilled load leaves no entry, so the video stays unavailable and a later load can try
    // again.
    if (!Filled(AdKind::RewardedVideo)) return;
    rewardedReadyAt_[id] = now_() + config_.rewardedLoadSeconds;
}

bool LocalAdMediator::IsRewardedVideoAvailable(int id) {
    auto it = rewardedReadyAt_.find(id);
    // A loaded video also reads as unavailable while any full-screen ad is up, matching
    // ShowRewardedVideo, which would skip it.
    return !fullScreen_ && it != rewardedReadyAt_.end() && now_() >= it->second;
}

void LocalAdMediator::ShowRewardedVideo(int id) {
    if (fullScreen_) {
        Debug::Log("Ad mediator: a full-screen ad is on display, rewarded video " + std::to_string(id) + " skipped");
        return;
    }
    // A video that has finished loading is used; without one the request is served on the
    // spot when the fill allows, as mediators that preload on their own do.
    auto it = rewardedReadyAt_.find(id);
    bool ready = it != rewardedReadyAt_.end() && now_() >= it->second;
    // The load is used up by this attempt even if it was not ready yet, so showing the same id
    // again needs a new load or a fresh fill.
    if (it != rewardedReadyAt_.end()) rewardedReadyAt_.erase(it);
    // A ready video skips the fill check because its load already passed one; checking again would
    // count the request twice.
    if (!ready && !Filled(AdKind::RewardedVideo)) {
        Debug::Log("Ad mediator: no rewarded video to show for sequence " + std::to_string(id));
        return;
    }
    fullScreen_ = ShownFullScreenAd{AdKind::RewardedVideo, id, CardFor(AdKind::RewardedVideo, id), now_(),
                                    config_.rewardedVideoSeconds};
    Changed();
}

void LocalAdMediator::ShowBanner(int id) {
    // An unfilled request leaves a banner already on display where it is.
    if (!Filled(AdKind::Banner)) return;
    banner_ = std::make_pair(id, CardFor(AdKind::Banner, id));
    Changed();
}

void LocalAdMediator::HideBanner() {
    if (!banner_) return;
    banner_.reset();
    Changed();
}

void LocalAdMediator::ShowNativeAd(GameObject* panel, int id) {
    if (!panel) {
        Debug::LogError("Ad mediator: native ad " + std::to_string(id) + " asked for without a panel");
        return;
    }
    // Keeps at most one native ad per id. As this happens before the fill check, an unfilled
    // request still takes the previous ad down.
    HideNativeAd(id);
    if (!Filled(AdKind::Native)) return;
    placed_.push_back(PlacedAd{AdKind::Native, id, Ref<GameObject>(panel), CardFor(AdKind::Native, id)});
    Changed();
}

void LocalAdMediator::HideNativeAd(int id) {
    size_t removed = std::erase_if(placed_, [&](const PlacedAd& p) { return p.kind == AdKind::Native && p.id == id; });
    if (removed) Changed();
}

void LocalAdMediator::ShowIconAd(GameObject* target, int id) {
    if (!target) {
        Debug::LogError("Ad mediator: icon ad " + std::to_string(id) + " asked for without an object");
        return;
    }
    // Icon ads are told apart by object and id together, so the same id can sit on several
    // objects. Only this object's earlier ad is replaced.
    DestroyIconAd(target, id);
    if (!Filled(AdKind::Icon)) return;
    placed_.push_back(PlacedAd{AdKind::Icon, id, Ref<GameObject>(target), CardFor(AdKind::Icon, id)});
    Changed();
}

void LocalAdMediator::DestroyIconAd(GameObject* target, int id) {
    // The object may be on its way out (the panel's own destruction asks for this), so
    // entries are matched by handle, and those whose object has gone also go.
    size_t removed = std::erase_if(placed_, [&](const PlacedAd& p) {
        if (p.kind != AdKind::Icon || p.id != id) return false;
        // With a null target only entries whose object has already gone are removed; live ones
        // with the same id stay.
        return !p.target || (target && p.target.handle() == target->handle());
    });
    if (removed) Changed();
}

std::string LocalAdMediator::MoreGamesURL() { return config_.moreGamesUrl; }

void LocalAdMediator::DropVanishedTargets() {
    size_t removed = std::erase_if(placed_, [](const PlacedAd& p) { return !p.target; });
    if (removed) Changed();
}

void LocalAdMediator::Tick() {
    // Comes before the early return so that placed ads are tidied up even when no full-screen ad
    // is showing.
    DropVanishedTargets();
    if (!fullScreen_) return;
    const double elapsed = now_() - fullScreen_->shownAt;
    if (fullScreen_->kind == AdKind::RewardedVideo) {
        // A rewarded video of length 0 passes this test at once and completes on the next Tick.
        if (elapsed < fullScreen_->duration) return;
        fullScreen_.reset();
        ++completedVideos_;
        Changed();
        // Raised after the ad is gone, so a subscriber may at once ask for the next video.
        RaiseRewardedVideoCompleted();
    } else if (fullScreen_->duration > 0 && elapsed >= fullScreen_->duration) {
        fullScreen_.reset();
        Changed();
    }
}

void LocalAdMediator::CloseFullScreen() {
    if (!fullScreen_) return;
    // Serves both kinds alike. The completed count and event belong to Tick, so closing touches
    // neither.
    fullScreen_.reset();
    Changed();
}

void LocalAdMediator::ClickFullScreen() {
    // Opening the address leaves the ad on display; it still ends by its timer or by being closed.
    if (fullScreen_ && !fullScreen_->card.url.empty()) Application::OpenURL(fullScreen_->card.url);
}

double LocalAdMediator::RewardedSecondsLeft() const {
    if (!fullScreen_ || fullScreen_->kind != AdKind::RewardedVideo) return 0;
    // A video of 5 seconds shown at 100 has 1.8 left at 103.2. The lower bound of 0 covers the
    // time between the video running out and the Tick that removes it.
    return std::max(0.0, fullScreen_->duration - (now_() - fullScreen_->shownAt));
}
