#pragma once
// Layout numbers of the house ads, the consent popup and the offerwall, in
// the phone canvas's reference units (1080 x 1920), from the parent's top-left.

namespace ads::layout {

// Full-screen creatives.
inline constexpr float kCloseSize = 120, kCloseMargin = 40;
inline constexpr float kBadgeTop = 420, kBadgeSize = 360;
inline constexpr float kTitleTop = 840, kTitleH = 140, kTitleSize = 72;
inline constexpr float kBodyTop = 1000, kBodyH = 260, kBodySize = 44;
inline constexpr float kCtaTop = 1320, kCtaW = 640, kCtaH = 160;
inline constexpr float kCountdownTop = 1560, kCountdownH = 90, kCountdownSize = 44;
inline constexpr float kSideMargin = 90;

// The banner slot, at the bottom of every screen.
inline constexpr float kBannerH = 140;
inline constexpr float kBannerTitleSize = 38, kBannerBodySize = 28;

// The questions on a popup panel (consent, the offerwall's explanation).
inline constexpr float kQuestionPanelH = 1000;
inline constexpr float kQuestionTitleTop = 80, kQuestionTextTop = 230, kQuestionTextH = 450;
inline constexpr float kQuestionButtonsTop = 760, kQuestionButtonW = 370, kQuestionButtonH = 150;

// The lobby entries (top right, opposite the daily bonus).
inline constexpr float kLobbyEntryX = 790, kLobbyEntryY = 190, kLobbyEntryW = 250, kLobbyEntryH = 250;

// The offerwall's list.
inline constexpr float kOfferRowH = 220, kOfferRowGap = 24, kOfferListTop = 330;
inline constexpr float kOfferButtonW = 240, kOfferButtonH = 110;

}  // namespace ads::layout
