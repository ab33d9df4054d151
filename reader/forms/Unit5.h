#pragma once
// The titles form: the owner-drawn list of the feed's titles, the feed's name and the
// tapped item's text, with pictures back to the feed choice and to the full-text view.

#include "ui_Unit5.h"

#include "feed/titles.h"
#include "platform/form.h"

#include <QRect>

#include <memory>
#include <string>
#include <vector>

namespace platform {
class TCanvas;
}

class TForm5 : public platform::TForm, public Ui_TForm5, public TitlesView {
    Q_OBJECT
public:
    TForm5();
    ~TForm5() override;

    void FormCreateEvent() override { FormCreate(); }

    // Lays the controls out on the work area.
    void FormCreate();
    void titoliMeasureItem(int index, int& height);
    void titoliDrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state);
    void titoliClick();
    void Image1Click();
    void Image2Click();

    int TitleCount() const override;
    const TMyRSSitem& TitleItem(int index) const override;
    void AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item) override;
    void ClearTitleList() override;
    void RepaintTitles() override;
    std::string MemoText() const override;
    void SetMemoText(const std::string& text) override;
    void SetMemoSelStart(int position) override;

private:
    std::vector<std::unique_ptr<TMyRSSitem>> items_;
};

extern TForm5* Form5;

// The row of the titles list: its height, and the format of its text.
inline constexpr int kTitleRowHeight = 40;
inline constexpr unsigned kTitleTextFormat = 0x4A010;
