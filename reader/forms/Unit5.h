#pragma once
// The titles form: the owner-drawn list of the feed's titles and the item's text.

#include "feed/titles.h"
#include "platform/form.h"
#include "ui_Unit5.h"

#include <memory>
#include <vector>

class TForm5 : public platform::TForm, public Ui_TForm5, public TitlesView {
    Q_OBJECT
public:
    TForm5();
    ~TForm5() override;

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
