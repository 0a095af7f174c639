#pragma once
// The layout numbers of the shell's popups, one named layout per popup (panel
// units: the panel is kPopupPanelW wide, y down from its top). The builders in
// PopupLayouts.cpp read them; nothing else lays a popup out.

namespace shell::popup_layout {

struct Rect {
    float x, y, w, h;
};

inline constexpr float kPanelW = 940;                 // every popup panel
inline constexpr Rect kBadge{kPanelW / 2 - 90, 50, 180, 180};
// Two buttons side by side, and one centred.
inline constexpr float kPairButtonW = 370, kPairButtonMargin = 70, kButtonH = 150;

// A time or moves tile of the summary, and one statistics row.
struct FigureTile {
    static constexpr Rect tile{0, 0, 380, 190}, icon{28, 55, 80, 80}, value{120, 28, 240, 90}, caption{120, 112, 240, 50};
    static constexpr float valueSize = 64, captionSize = 34;
};
struct StatRow {
    static constexpr Rect row{0, 0, 400, 80}, caption{0, 0, 250, 80}, value{230, 0, 170, 80};
    static constexpr float captionSize = 36, valueSize = 42;
};

struct Summary {
    static constexpr float height = 1380;
    static constexpr Rect title{40, 250, kPanelW - 80, 110}, subtitle{40, 360, kPanelW - 80, 60};
    static constexpr float titleSize = 86, subtitleSize = 40;
    static constexpr Rect congratulation{40, 420, kPanelW - 80, 50};  // in orange, after a win
    static constexpr float congratulationSize = 40;
    static constexpr float figuresY = 480, figureMargin = 70;
    static constexpr Rect stats{60, 680, kPanelW - 120, 360};
    static constexpr float statsRowStep = 90, statsRightColumn = (kPanelW - 120) / 2 + 20;
    static constexpr Rect offlineNote{60, 720, kPanelW - 120, 200};
    static constexpr float noteSize = 40;
    static constexpr Rect buttons{0, height - 300, kPanelW, 200};
    static constexpr float buttonsY = 40;
};

// "You win" / "No moves left".
struct Result {
    static constexpr float height = 820;
    static constexpr Rect title{40, 260, kPanelW - 80, 110}, text{80, 380, kPanelW - 160, 140};
    static constexpr float titleSize = 86, textSize = 42;
    static constexpr Rect button{(kPanelW - 480) / 2, height - 250, 480, kButtonH};
};

struct HowToPlay {
    static constexpr float height = 1700;
    static constexpr Rect title{40, 250, kPanelW - 80, 110};
    static constexpr float titleSize = 80;
    static constexpr Rect rules{70, 370, kPanelW - 140, height - 370 - 290};
    static constexpr float rulesSize = 36, rulesMinSize = 22, rulesLineSpacing = 1.1f;
    static constexpr Rect button{(kPanelW - 480) / 2, height - 250, 480, kButtonH};
};

// The "Please wait" card (not a panel: a card centred on the canvas).
struct Loading {
    static constexpr float dimAlpha = 0.6f;
    static constexpr float cardW = 520, cardH = 300;
    static constexpr Rect squares{80, 60, 360, 110};
    static constexpr int squareCount = 5;
    static constexpr float squareStep = 74, squareInset = 6, squareY = 25, squareSize = 56;
    static constexpr Rect text{20, 170, 480, 70};
    static constexpr float textSize = 40;
    static constexpr Rect spinner{84, 182, 46, 46};
};

struct Error {
    static constexpr float height = 900, dimAlpha = 0.86f;
    static constexpr Rect title{40, 250, kPanelW - 80, 100}, name{60, 360, kPanelW - 120, 60},
        detail{80, 430, kPanelW - 160, 190};
    static constexpr float titleSize = 66, nameSize = 36, detailSize = 40;
    static constexpr Rect button{(kPanelW - 520) / 2, height - 250, 520, kButtonH};
};

// The alert (one button) and the query (two): a message over the buttons.
struct Message {
    static constexpr float height = 640, dimAlpha = 0.6f;
    static constexpr Rect text{80, 80, kPanelW - 160, 280};
    static constexpr float textSize = 46;
    static constexpr Rect okButton{(kPanelW - 400) / 2, height - 240, 400, kButtonH};
    static constexpr float buttonsY = height - 240;
};

}  // namespace shell::popup_layout
