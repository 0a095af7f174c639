/*
 * Loads ads from the game's own server, draws them with the engine's UI and reports what happens
 * to them. Each ad unit has a slot: Load asks the server, and Loaded fills the slot or raises the
 * failure. Show moves a full-screen ad from its slot into shown_, the one ad on screen, and phase_
 * then governs when CloseShown may end it. A banner stays in its slot while ShowBannerView draws
 * it. Nothing is requested until InitializeSdk has run its course, and impressions, clicks,
 * completions and closes are reported to the server under the ad's impression id.
 */
#include "ads/HouseAdsSdk.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ads/AdTimings.hpp"
#include "ads/AdsLayout.hpp"
#include "common/CurrentTime.hpp"
#include "common/OstrelCommon.hpp"
#include "common/storage/Debug.hpp"
#include "engine/core/GameObject.hpp"
#include "engine/time/Time.hpp"
#include "engine/tween/Tween.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Text.hpp"
#include "platform/UrlOpener.hpp"
#include "shell/Art.hpp"
#include "shell/Layout.hpp"
#include "shell/PopupsManager.hpp"
#include "shell/Ui.hpp"

namespace ads {

using engine::GameObject;
using namespace shell::ui;
namespace art = shell::art;
namespace L = ads::layout;
namespace SL = shell::layout;
namespace t = Ostrel::ads_timing;

namespace {

constexpr const char* kTag = "HouseAds";

// "#rrggbb" or "#rrggbbaa"; anything else keeps the fallback.
engine::render::Color ParseColor(const std::string& text, engine::render::Color fallback) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return fallback;
  // strtoul would stop at the first bad character and return the part before it, so every digit is
  // checked beforehand.
  for (std::size_t i = 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return fallback;
  const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
  // "#ff8000" gives v = 0xff8000: the shifts by 16, 8 and 0, each cut to the low byte, yield 255,
  // 128 and 0, with full opacity.
  if (text.size() == 7)
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
  // The alpha pair sits lowest, so each colour moves up by 8 bits: "#ff800080" yields 255, 128, 0
  // and alpha 128.
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// Makes the number that tells badge images apart, for example 0xff8000 for (255, 128, 0). Alpha is
// left out, which fits PaintBadge, as it draws the disc opaque whatever the accent's alpha.
int Packed(engine::render::Color c) { return (c.r << 16) | (c.g << 8) | c.b; }

// The creative's badge: a disc in its accent colour with a lighter ring and a star.
void PaintBadge(GameObject& object, engine::render::Color accent) {
  Paint(object, art::Key("houseBadge", Packed(accent)), [accent](cairo_t* cr, int w, int h) {
    // Half the shorter side less 4 keeps the disc inside the picture and round in a box that is
    // not square.
    const double r = std::min(w, h) / 2.0 - 4, cx = w / 2.0, cy = h / 2.0;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, accent.r / 255.0, accent.g / 255.0, accent.b / 255.0, 1);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.82, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, r * 0.06);
    cairo_stroke(cr);
    // The star's top point is corner 0; the loop adds the other nine.
    cairo_move_to(cr, cx, cy - r * 0.5);
    for (int i = 1; i < 10; ++i) {
      // Corners lie 36 degrees apart, clockwise from the top; odd ones take the inner radius and
      // even ones the outer, which makes five points.
      const double a = -M_PI / 2 + i * M_PI / 5, rr = (i % 2) ? r * 0.22 : r * 0.5;
      cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_fill(cr);
  }).SetRaycastTarget(false);
}

bool WebLink(const std::string& link) {
  return (link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0) && platform::IsOpenableUrl(link);
}

}  // namespace

// These words go to the server as the request's format, so changing one changes the protocol.
const char* HouseAdsSdk::FormatName(Format f) {
  switch (f) {
    case Format::Interstitial:
      return "interstitial";
    case Format::Rewarded:
      return "rewarded";
    case Format::Banner:
      return "banner";
  }
  return "";
}

void HouseAdsSdk::InitializeSdk() {
  // Repeated calls during or after start-up are ignored, so OnSdkInitialized is raised once.
  if (initialized_ || starting_) return;
  starting_ = true;
  StartRoutine(StartUp());
}

engine::Routine HouseAdsSdk::StartUp() {
  co_await engine::WaitForSecondsRealtime(t::ToSeconds(t::kSdkStart));
  // Set before the signal: its handlers start loading at once, and Load sends nothing while this
  // is false.
  initialized_ = true;
  starting_ = false;
  Ostrel::Debug::Log("house ads ready for " + userId_, kTag);
  OnSdkInitialized.Raise();
}

// The unit is taken by value because the coroutine outlives the call that started it.
engine::Routine HouseAdsSdk::RetryBanner(std::string unit, double wait) {
  co_await engine::WaitForSecondsRealtime(wait);
  Load(unit, Format::Banner);
}

void HouseAdsSdk::OnDestroy() {
  // Holders and banner hang under parents supplied from outside, so they would not go away with
  // this component.
  for (auto* holder : {interHolder_.get(), rewardedHolder_.get()})
    if (holder) engine::Destroy(holder);
  if (auto* b = banner_.get()) engine::Destroy(b);
}

// ---- loading -------------------------------------------------------------

void HouseAdsSdk::Load(const std::string& unit, Format format) {
  Slot& slot = slots_[unit];
  slot.format = format;
  // Before start-up only the format is noted, and such a call is not repeated later. While a
  // request is under way a second one is dropped; its caller gets the signal of the first.
  if (!initialized_ || slot.loading) return;
  // No loaded signal is raised in this case, since the ad was announced when it arrived.
  if (slot.loaded && !Expired(*slot.loaded)) return;  // one loaded ad per unit
  slot.loaded.reset();
  slot.loading = true;
  AdRequestPayload payload;
  payload.adUnit = unit;
  payload.format = FormatName(format);
  payload.personalised = personalised_;
  engine::WeakRef<HouseAdsSdk> self(this);
  Ostrel::OstrelCommon::CallServer<AdRequestResponse>(
      Ostrel::ServerRequestType::AWS, kAdsFunction, payload,
      [self, unit](const Ostrel::Text& error, const std::optional<AdRequestResponse>& reply) {
        // An empty error text becomes no error, so Loaded has to test only whether one is present.
        // The weak reference covers a reply that comes after the component is gone.
        if (auto* s = self.get()) s->Loaded(unit, Ostrel::IsNullOrEmpty(error) ? std::nullopt : error, reply);
      });
}

void HouseAdsSdk::Loaded(const std::string& unit, const std::optional<std::string>& error,
                         const std::optional<AdRequestResponse>& reply) {
  Slot& slot = slots_[unit];
  // Cleared before any signal, so that a handler may call Load again straight away.
  slot.loading = false;
  const bool filled = !error && reply && reply->fill && reply->creative && !reply->impressionId.empty();
  if (!filled) {
    // A reply without a usable ad counts as no fill, even if its fill flag is set but the creative
    // or impression id is missing.
    const int code = error || !reply ? Ostrel::ad_error::kNetwork : Ostrel::ad_error::kNoFill;
    const std::string message = error ? *error : (reply ? "no fill" : "no reply");
    Ostrel::Debug::Log("no " + std::string(FormatName(slot.format)) + " for " + unit + ": " + message, kTag);
    switch (slot.format) {
      case Format::Interstitial:
        OnInterstitialLoadFailed.Raise(unit, code);
        break;
      case Format::Rewarded:
        OnRewardedAdLoadFailed.Raise(unit, code);
        break;
      case Format::Banner: {
        // The banner's place stays empty until a later request fills it.
        const double wait = slot.retryWait > 0 ? slot.retryWait : t::ToSeconds(t::kBannerRetryFirst);
        // The wait doubles up to the limit. With a first wait of 5 s and a limit of 60 s, for
        // example, the retries would come after 5, 10, 20, 40, 60 and again 60 s.
        slot.retryWait = std::min(2 * wait, t::ToSeconds(t::kBannerRetryMax));
        // Keeps at most one retry pending per unit.
        StopRoutine(slot.retry);
        slot.retry = StartRoutine(RetryBanner(unit, wait));
        OnBannerLoadFailed.Raise(unit, message);
        break;
      }
    }
    return;
  }
  // A filled request ends the series, so the next failure starts again from the first wait.
  slot.retryWait = 0;
  StopRoutine(slot.retry);
  // Stored before the signals below, so a handler that asks whether the ad is ready gets yes.
  slot.loaded = *reply;
  switch (slot.format) {
    case Format::Interstitial:
      OnInterstitialLoaded.Raise(unit);
      break;
    case Format::Rewarded:
      OnRewardedAdLoaded.Raise(unit);
      break;
    case Format::Banner:
      OnBannerLoaded.Raise(unit, kNetwork);
      // ShowBanner was called while nothing was loaded; the banner appears now.
      if (slot.showWanted) ShowBannerView(unit);
      break;
  }
}

bool HouseAdsSdk::Expired(const AdRequestResponse& ad) const {
  // An expiry of 0 or less means none, and an ad counts as expired from the very millisecond
  // given.
  return ad.expiresAt > 0 && Ostrel::CurrentTime::GetCurrentTime().ToUnixMilliseconds() >= ad.expiresAt;
}

bool HouseAdsSdk::Ready(const std::string& unit) const {
  auto it = slots_.find(unit);
  // The unit now on screen is not ready even if its next ad has already loaded.
  return initialized_ && it != slots_.end() && it->second.loaded && !Expired(*it->second.loaded) &&
         !(shown_ && shown_->unit == unit);
}

// ---- full-screen ads -----------------------------------------------------

GameObject* HouseAdsSdk::Holder(Format format) {
  // One holder per full-screen format, made on first use and reused, so its popup is registered
  // once. Returns null when there is neither a holder nor a parent to create it under.
  auto& ref = format == Format::Interstitial ? interHolder_ : rewardedHolder_;
  if (auto* h = ref.get()) return h;
  GameObject* parent = overlayParent.get();
  if (!parent) return nullptr;
  const char* name = format == Format::Interstitial ? kInterstitialPopup : kRewardedPopup;
  GameObject* holder = parent->CreateChild(name, false);
  holder->transform().Stretch();
  ref = holder;
  if (auto* p = popups.get()) {
    engine::WeakRef<HouseAdsSdk> self(this);
    // Back closes the ad as its close button would, and only while that shows.
    p->RegisterPopup(name, holder, [self] {
      auto* s = self.get();
      if (s && s->shown_ && s->shown_->closeButton && s->shown_->closeButton->activeSelf()) s->CloseShown();
    });
  }
  return holder;
}

void HouseAdsSdk::Show(const std::string& unit, Format format) {
  auto failed = [&](int code) {
    if (format == Format::Interstitial)
      OnInterstitialDisplayFailed.Raise(unit, code);
    else
      OnRewardedAdDisplayFailed.Raise(unit, code);
  };
  // One full-screen ad at a time, whatever its format or unit.
  if (shown_ || !Ready(unit)) {
    failed(Ostrel::ad_error::kNotReady);
    return;
  }
  Slot& slot = slots_[unit];
  OnScreen screen;
  screen.unit = unit;
  screen.format = format;
  // Taking the ad out of the slot ensures an impression is shown once; the next Load then goes to
  // the server. From here on the ad is gone even if no holder can be had.
  screen.ad = *std::exchange(slot.loaded, std::nullopt);
  const HouseCreative& c = *screen.ad.creative;
  const auto background = ParseColor(c.background, art::kNight);
  const auto accent = ParseColor(c.accent, art::kOrange);

  GameObject* holder = Holder(format);
  if (!holder) {
    failed(Ostrel::ad_error::kNotReady);
    return;
  }
  GameObject* root = holder->CreateChild("Creative", false);
  root->transform().Stretch();
  Solid(*root, background);  // takes every tap that misses the buttons
  GameObject& badge =
      Box(*root, "Badge", (SL::kCanvasW - L::kBadgeSize) / 2, L::kBadgeTop, L::kBadgeSize, L::kBadgeSize);
  PaintBadge(badge, accent);
  if (format == Format::Rewarded)  // the animated part: the badge breathes while the video plays
    engine::Tween::Scale(badge, 1.08f, t::ToSeconds(t::kCreativePulse))
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetUpdate(true)
        .SetLink(badge);
  LabelStyle title;
  title.size = L::kTitleSize;
  title.bold = true;
  title.color = art::kWhite;
  title.wrap = true;
  Label(*root, "Title", c.title, L::kSideMargin, L::kTitleTop, SL::kCanvasW - 2 * L::kSideMargin, L::kTitleH, title);
  LabelStyle body;
  body.size = L::kBodySize;
  body.wrap = true;
  body.color = engine::render::Color{255, 255, 255, 220};
  Label(*root, "Body", c.body, L::kSideMargin, L::kBodyTop, SL::kCanvasW - 2 * L::kSideMargin, L::kBodyH, body);
  engine::WeakRef<HouseAdsSdk> self(this);
  // An ad without an openable web link gets no button, so it cannot be clicked.
  if (WebLink(c.link))
    TextButton(*root, "Cta", c.cta.empty() ? "LEARN MORE" : c.cta, art::ButtonStyle::Primary,
               (SL::kCanvasW - L::kCtaW) / 2, L::kCtaTop, L::kCtaW, L::kCtaH, [self] {
                 if (auto* s = self.get()) s->ClickShown();
               });
  LabelStyle count;
  count.size = L::kCountdownSize;
  count.bold = true;
  count.color = art::kGold;
  screen.countdown = &Label(*root, "Countdown", "", L::kSideMargin, L::kCountdownTop, SL::kCanvasW - 2 * L::kSideMargin,
                            L::kCountdownH, count);
  auto& close = IconButton(*root, "Close", art::Icon::Close, SL::kCanvasW - L::kCloseSize - L::kCloseMargin,
                           L::kCloseMargin, L::kCloseSize, [self] {
                             if (auto* s = self.get()) s->CloseShown();
                           });
  screen.closeButton = &close.gameObject();
  screen.root = root;
  root->SetActive(true);
  holder->SetActive(true);
  holder->SetAsLastSibling();
  // Must be set before the countdown starts and before the displayed signal: CountDown stops as
  // soon as it finds shown_ empty.
  shown_ = std::move(screen);
  ReportImpression(unit, format, shown_->ad.impressionId);
  if (format == Format::Interstitial) {
    phase_ = Phase::Showing;
    // An interstitial hides its close button until the delay is over. A rewarded ad keeps it, so
    // the viewer may leave early and forgo the reward.
    close.gameObject().SetActive(false);
    // A missing, zero or negative delay falls back to the default; the rewarded length below is
    // treated likewise.
    const double delay = c.closeDelaySeconds > 0 ? c.closeDelaySeconds : t::ToSeconds(t::kDefaultCloseDelay);
    countdownRoutine_ = StartRoutine(InterstitialCountdown(delay));
  } else {
    phase_ = Phase::Showing;
    OnRewardedAdDisplayed.Raise(unit);
    const double length = c.durationSeconds > 0 ? c.durationSeconds : t::ToSeconds(t::kDefaultRewardedLength);
    countdownRoutine_ = StartRoutine(RewardedCountdown(length));
  }
}

// Counts down on the engine's real clock (not by adding up waits, which
// frames round), showing the whole seconds left.
engine::Routine HouseAdsSdk::CountDown(double length, std::string prefix, std::string suffix) {
  const double start = time().realtimeSinceStartup();
  for (;;) {
    // Clamped, so a late frame that overshoots the end gives 0 and not a negative rest.
    countdownLeft_ = std::max(0.0, length - (time().realtimeSinceStartup() - start));
    // Also ends when the ad has been closed, so callers must test shown_ again afterwards.
    if (countdownLeft_ <= 0 || !shown_) break;
    // Rounded up: with 4.2 s left it shows 5, and the last second shows 1 rather than 0.
    if (shown_->countdown)
      shown_->countdown->SetText(prefix + std::to_string(static_cast<int>(std::ceil(countdownLeft_))) + suffix);
    co_await engine::NextFrame();
  }
}

engine::Routine HouseAdsSdk::InterstitialCountdown(double closeDelay) {
  co_await CountDown(closeDelay, "Close in ", "");
  countdownLeft_ = 0;
  if (!shown_) co_return;
  if (shown_->countdown) shown_->countdown->SetText("");
  if (auto* close = shown_->closeButton.get()) close->SetActive(true);
  // Showing the button is not enough, because CloseShown refuses an interstitial in any earlier
  // phase.
  phase_ = Phase::Closable;
}

engine::Routine HouseAdsSdk::RewardedCountdown(double length) {
  co_await CountDown(length, "Reward in ", " s");
  countdownLeft_ = 0;
  if (!shown_) co_return;
  // The server confirms the view; the close button waits for its answer.
  phase_ = Phase::Confirming;
  // Hiding the button also disables Back, whose handler needs it active; CloseShown refuses this
  // phase as well.
  if (auto* close = shown_->closeButton.get()) close->SetActive(false);
  if (shown_->countdown) shown_->countdown->SetText("Checking your reward...");
  AdImpressionPayload payload;
  payload.requestType = "adComplete";
  payload.impressionId = shown_->ad.impressionId;
  // A copy, to recognise after the wait whether the same ad is still on screen.
  const std::string impression = payload.impressionId;
  // Shared between the routine and the reply's callback, so a reply that comes after the routine
  // has been stopped still has somewhere to write.
  auto done = std::make_shared<std::pair<bool, std::optional<AdCompleteResponse>>>();
  Ostrel::OstrelCommon::CallServer<AdCompleteResponse>(
      Ostrel::ServerRequestType::AWS, kAdsFunction, payload,
      [done](const Ostrel::Text& error, const std::optional<AdCompleteResponse>& reply) {
        done->first = true;
        // After an error the answer stays empty, which counts as not confirmed below.
        if (Ostrel::IsNullOrEmpty(error)) done->second = reply;
      });
  engine::WaitUntil answered([done] { return done->first; });  // named: g++ 12 destroys a temporary's captures twice
  co_await answered;
  const std::optional<AdCompleteResponse>& answer = done->second;
  // The ad may have gone during the wait, or another may have taken its place; the answer must not
  // reward that one.
  if (!shown_ || shown_->ad.impressionId != impression) co_return;
  const bool confirmed = answer && answer->confirmed;
  if (shown_->countdown) shown_->countdown->SetText(confirmed ? "Reward earned!" : "No reward this time");
  // The button returns whatever the answer, so a refused or failed confirmation does not trap the
  // viewer.
  if (auto* close = shown_->closeButton.get()) close->SetActive(true);
  phase_ = confirmed ? Phase::Rewarded : Phase::Closable;
  if (confirmed) {
    shown_->rewarded = true;
    // Raised while the ad is still on screen; the hidden signal follows when the viewer closes it.
    OnRewardedAdReceivedReward.Raise(shown_->unit);
  } else {
    Ostrel::Debug::Log("rewarded view not confirmed: " + (answer ? answer->reason : std::string("no answer")),
                       Ostrel::LogLevel::Warning, kTag);
  }
}

// The single way out for the close button and Back. A rewarded ad may close in every phase but
// Confirming, an interstitial only once it is Closable.
void HouseAdsSdk::CloseShown() {
  if (!shown_) return;
  if (phase_ == Phase::Confirming) return;  // the answer is on its way
  if (shown_->format == Format::Interstitial && phase_ != Phase::Closable) return;
  Close();
}

void HouseAdsSdk::Close() {
  // Needs an ad in shown_. It is moved out and cleared before the hidden signals below, so a
  // handler that loads or shows the next ad finds the screen free.
  OnScreen screen = std::move(*shown_);
  shown_.reset();
  phase_ = Phase::None;
  countdownLeft_ = 0;
  // Ends a countdown that is still running when a rewarded ad is closed early.
  StopRoutine(countdownRoutine_);
  Send("adClose", screen.ad.impressionId);
  if (auto* root = screen.root.get()) engine::Destroy(root);
  if (auto* holder = Holder(screen.format)) holder->SetActive(false);
  if (screen.format == Format::Interstitial)
    OnInterstitialHidden.Raise(screen.unit);
  else
    OnRewardedAdHidden.Raise(screen.unit);
}

void HouseAdsSdk::ClickShown() {
  if (!shown_) return;
  // Only the rewarded format has a click signal; the server hears of every click through Click.
  if (shown_->format == Format::Rewarded) OnRewardedAdClicked.Raise(shown_->unit);
  Click(shown_->unit, shown_->format, shown_->ad);
}

void HouseAdsSdk::Click(const std::string&, Format, const AdRequestResponse& ad) {
  // Recorded before the link is examined, so a click counts even when nothing can be opened.
  Send("adClick", ad.impressionId);
  // Without a creative this is an empty string, kept alive by the reference; WebLink then refuses
  // it.
  const std::string& link = ad.creative ? ad.creative->link : std::string();
  if (!WebLink(link)) {
    Ostrel::Debug::Log("ad link refused: not a web link", Ostrel::LogLevel::Warning, kTag);
    return;
  }
  if (!urlOpener) return;
  if (auto error = urlOpener->Open(link))
    Ostrel::Debug::Log("ad link not opened: " + *error, Ostrel::LogLevel::Warning, kTag);
}

// Reports without waiting: a failure is logged and not retried. The callback holds only a copy of
// the request's name, so it works even after this component is gone.
void HouseAdsSdk::Send(const char* requestType, const std::string& impressionId) {
  AdImpressionPayload payload;
  payload.requestType = requestType;
  payload.impressionId = impressionId;
  const std::string what = requestType;
  Ostrel::OstrelCommon::CallServer<AdOkResponse>(Ostrel::ServerRequestType::AWS, kAdsFunction, payload,
                                                 [what](const Ostrel::Text& error, const std::optional<AdOkResponse>&) {
                                                   if (!Ostrel::IsNullOrEmpty(error))
                                                     Ostrel::Debug::Log(what + " not recorded: " + *error,
                                                                        Ostrel::LogLevel::Warning, kTag);
                                                 });
}

void HouseAdsSdk::ReportImpression(const std::string& unit, Format format, const std::string& impressionId) {
  AdImpressionPayload payload;
  payload.requestType = "adImpression";
  payload.impressionId = impressionId;
  engine::WeakRef<HouseAdsSdk> self(this);
  Ostrel::OstrelCommon::CallServer<AdImpressionResponse>(
      Ostrel::ServerRequestType::AWS, kAdsFunction, payload,
      [self, unit, format](const Ostrel::Text& error, const std::optional<AdImpressionResponse>& reply) {
        auto* s = self.get();
        if (!s) return;
        // Without a valid reply no revenue signal is raised, so revenue listeners hear only of
        // impressions the server has answered for.
        if (!Ostrel::IsNullOrEmpty(error) || !reply) {
          Ostrel::Debug::Log("impression not counted: " + error.value_or("no reply"), Ostrel::LogLevel::Warning, kTag);
          return;
        }
        Ostrel::AdImpression paid;
        paid.networkName = reply->network.empty() ? kNetwork : reply->network;
        paid.adUnitId = unit;
        paid.placement = reply->placement;
        paid.revenue = reply->revenue;
        // The labels given to listeners differ from the words FormatName sends to the server, so
        // the two sets must not be mixed.
        switch (format) {
          case Format::Interstitial:
            paid.format = "INTER";
            s->OnInterstitialRevenuePaid.Raise(unit, paid);
            break;
          case Format::Rewarded:
            paid.format = "REWARDED";
            s->OnRewardedRevenuePaid.Raise(unit, paid);
            break;
          case Format::Banner:
            paid.format = "BANNER";
            s->OnBannerRevenuePaid.Raise(unit, paid);
            break;
        }
      });
}

// ---- banner --------------------------------------------------------------

void HouseAdsSdk::CreateBanner(const std::string& adUnitId, Ostrel::BannerPosition) {
  bannerUnit_ = adUnitId;
  // Only loads. The banner appears once ShowBanner has set showWanted, and ShowBannerView places
  // it at the bottom whatever position was asked for.
  Load(adUnitId, Format::Banner);
}

void HouseAdsSdk::SetBannerBackgroundColor(const std::string& adUnitId, engine::render::Color color) {
  // Serves as the fallback when a creative's own background cannot be parsed; a banner already
  // drawn keeps its colour.
  slots_[adUnitId].background = color;
}

void HouseAdsSdk::ShowBanner(const std::string& adUnitId) {
  Slot& slot = slots_[adUnitId];
  slot.format = Format::Banner;
  // Remembered so that Loaded can draw the banner if nothing usable is in the slot yet.
  slot.showWanted = true;
  if (slot.loaded && !Expired(*slot.loaded))
    ShowBannerView(adUnitId);
  else
    Load(adUnitId, Format::Banner);
}

void HouseAdsSdk::HideBanner(const std::string& adUnitId) {
  Slot& slot = slots_[adUnitId];
  slot.showWanted = false;
  if (auto* b = banner_.get()) b->SetActive(false);
  // A shown banner's impression is spent: the next show asks for a fresh one.
  if (!bannerImpression_.empty()) {
    bannerImpression_.clear();
    slot.loaded.reset();
    // Fetched while hidden. With showWanted now false, Loaded only stores the ad, ready for the
    // next ShowBanner.
    Load(adUnitId, Format::Banner);
  }
}

bool HouseAdsSdk::bannerVisible() const {
  auto* b = banner_.get();
  return b && b->activeInHierarchy();
}

void HouseAdsSdk::ShowBannerView(const std::string& unit) {
  Slot& slot = slots_[unit];
  GameObject* parent = bannerParent.get();
  // Without a parent nothing is drawn or reported, and the ad stays in its slot.
  if (!parent || !slot.loaded || !slot.loaded->creative) return;
  // The view is rebuilt for each showing rather than updated, so the old one has to go first.
  if (auto* old = banner_.get()) engine::Destroy(old);
  const AdRequestResponse& ad = *slot.loaded;
  const HouseCreative& c = *ad.creative;
  const auto background = ParseColor(c.background, slot.background);
  GameObject& root = Box(*parent, "Banner", 0, SL::kCanvasH - L::kBannerH, SL::kCanvasW, L::kBannerH);
  Solid(root, background);
  // A square with 10 above and below. It starts at 20 and ends at kBannerH, so the texts at
  // kBannerH + 10 leave a gap of 10, and their width ends 30 short of the right edge.
  GameObject& badge = Box(root, "Badge", 20, 10, L::kBannerH - 20, L::kBannerH - 20);
  PaintBadge(badge, ParseColor(c.accent, art::kOrange));
  LabelStyle title;
  title.size = L::kBannerTitleSize;
  title.bold = true;
  title.align = engine::render::HAlign::Left;
  Label(root, "Title", c.title, L::kBannerH + 10, 10, SL::kCanvasW - L::kBannerH - 40, 60, title);
  LabelStyle body;
  body.size = L::kBannerBodySize;
  body.align = engine::render::HAlign::Left;
  body.color = engine::render::Color{255, 255, 255, 210};
  Label(root, "Body", c.body, L::kBannerH + 10, 70, SL::kCanvasW - L::kBannerH - 40, 60, body);
  engine::WeakRef<HouseAdsSdk> self(this);
  // The button needs its own copy, because the slot's ad can be dropped or replaced while this
  // view exists.
  AdRequestResponse copy = ad;
  root.AddComponent<engine::ui::Button>().onClick.AddListener([self, unit, copy] {
    if (auto* s = self.get()) s->Click(unit, Format::Banner, copy);
  });
  root.SetAsLastSibling();
  banner_ = &root;
  // Redrawing the same ad does not count a second impression. HideBanner uses the stored id to
  // tell whether the loaded ad has been spent.
  if (bannerImpression_ != ad.impressionId) {
    bannerImpression_ = ad.impressionId;
    ReportImpression(unit, Format::Banner, ad.impressionId);
  }
}

void HouseAdsSdk::ShowMediationDebugger() {
  std::string lines = "house ads: user " + userId_ + ", consent " + (personalised_ ? "given" : "not given");
  // "loaded" here means only that the slot holds an ad; its expiry is not checked.
  for (const auto& [unit, slot] : slots_)
    lines += "; " + unit + " (" + FormatName(slot.format) + "): " +
             (slot.loaded    ? "loaded"
              : slot.loading ? "loading"
                             : "empty");
  Ostrel::Debug::Log(lines, Ostrel::LogLevel::Info, kTag);
}

}  // namespace ads
